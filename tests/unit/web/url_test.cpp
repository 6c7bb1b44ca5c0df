// Tables of URL parser cases: schemes, hosts (IPv4 numeric forms, IPv6
// compression, IDNA, opaque), ports, userinfo, paths and dot segments,
// percent-encode sets, file URLs, relative resolution, failures with their
// messages, getters, setters, origins and hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url_attributes.h"
#include "web/url/url.h"

namespace ph::web {
namespace {

struct ParseCase {
  const char* input;
  const char* base;      // nullptr: no base
  const char* expected;  // href, or nullptr for failure
};

std::string describe(const ParseCase& c) {
  return std::string("input '") + c.input + "'" + (c.base ? std::string(" base '") + c.base + "'" : "");
}

Result<Url> parseWithBase(const char* input, const char* base) {
  if (!base) return parseUrl(input);
  auto b = parseUrl(base);
  if (!b) return b.error();
  return parseUrl(input, &*b);
}

void expectTable(const std::vector<ParseCase>& table) {
  for (const auto& c : table) {
    auto url = parseWithBase(c.input, c.base);
    if (c.expected == nullptr) {
      EXPECT_FALSE(url.ok()) << describe(c) << " gave " << (url ? url->href() : "");
      continue;
    }
    ASSERT_TRUE(url.ok()) << describe(c) << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.expected) << describe(c);
    // Serialising and parsing again is stable.
    auto again = parseUrl(url->href());
    ASSERT_TRUE(again.ok()) << describe(c);
    EXPECT_EQ(again->href(), url->href()) << describe(c);
  }
}

TEST(UrlParse, SchemesAndShapes) {
  expectTable({
      {"HTTP://EXAMPLE.COM", nullptr, "http://example.com/"},
      {"  https://example.com/a  ", nullptr, "https://example.com/a"},
      {"\x01\x1f http://a/\x7f ", nullptr, "http://a/%7F"},
      {"ht\ttp://ex\nam\rple.com/p\ta", nullptr, "http://example.com/pa"},
      {"a+B-c.d://h/p", nullptr, "a+b-c.d://h/p"},
      {"http:example.com/x", nullptr, "http://example.com/x"},
      {"https:\\\\\\\\example.com\\a\\b", nullptr, "https://example.com/a/b"},
      {"sc://host/p?q#f", nullptr, "sc://host/p?q#f"},
      {"sc:/p", nullptr, "sc:/p"},
      {"sc:", nullptr, "sc:"},
      {"sc://", nullptr, "sc://"},
      {"sc:///x", nullptr, "sc:///x"},
      {"sc:/.//p", nullptr, "sc:/.//p"},
      {"sc:/..//p", nullptr, "sc:/.//p"},
      {"mailto:User@Example.COM", nullptr, "mailto:User@Example.COM"},
      {"data:text/plain,a b", nullptr, "data:text/plain,a b"},
      {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
      {"ws://a:80/", nullptr, "ws://a/"},
      {"wss://a:443/", nullptr, "wss://a/"},
      {"ftp://a:21/", nullptr, "ftp://a/"},
      {"http://a:443/", nullptr, "http://a:443/"},
      {"https:", nullptr, nullptr},
      {"http://", nullptr, nullptr},
      {"1http://a/", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"//a/b", nullptr, nullptr},
  });
}

TEST(UrlParse, IPv4NumericForms) {
  expectTable({
      {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
      {"http://127.1/", nullptr, "http://127.0.0.1/"},
      {"http://0177.0.0.1/", nullptr, "http://127.0.0.1/"},
      {"http://2130706433/", nullptr, "http://127.0.0.1/"},
      {"http://0x7F000001/", nullptr, "http://127.0.0.1/"},
      {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
      {"http://4294967295/", nullptr, "http://255.255.255.255/"},
      {"http://1.16777215/", nullptr, "http://1.255.255.255/"},
      {"http://0x/", nullptr, "http://0.0.0.0/"},
      {"http://00/", nullptr, "http://0.0.0.0/"},
      {"http://%30x7f.1/", nullptr, "http://127.0.0.1/"},
      {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", nullptr, "http://127.0.0.1/"},  // fullwidth digits
      {"http://0x7f.1.example/", nullptr, "http://0x7f.1.example/"},
      {"http://1.2.3.0x/", nullptr, "http://1.2.3.0/"},
      {"sc://0x7f.1/", nullptr, "sc://0x7f.1/"},  // opaque host: no numbers
      {"http://999999999999/", nullptr, nullptr},
      {"http://4294967296/", nullptr, nullptr},
      {"http://1.2.3.256/", nullptr, nullptr},
      {"http://256.1.2.3/", nullptr, nullptr},
      {"http://1.2.3.4.5/", nullptr, nullptr},
      {"http://1.16777216/", nullptr, nullptr},
      {"http://08/", nullptr, nullptr},
      {"http://0xg/", nullptr, "http://0xg/"},  // not a number, so a domain
      {"http://0x1g.1/", nullptr, nullptr},
      {"http://a.1.2/", nullptr, nullptr},
      {"http://a.0x1/", nullptr, nullptr},
      {"http://99999999999999999999999999/", nullptr, nullptr},
  });
}

TEST(UrlParse, IPv6) {
  expectTable({
      {"http://[::1]/", nullptr, "http://[::1]/"},
      {"http://[0:0:0:0:0:0:0:1]/", nullptr, "http://[::1]/"},
      {"http://[1:0:0:0:0:0:0:0]/", nullptr, "http://[1::]/"},
      {"http://[0:0:0:0:0:0:0:0]/", nullptr, "http://[::]/"},
      // The first longest zero run is compressed; a single 0 never is.
      {"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/"},
      {"http://[1:0:0:2:0:0:3:4]/", nullptr, "http://[1::2:0:0:3:4]/"},
      {"http://[1:0:1:0:1:0:1:0]/", nullptr, "http://[1:0:1:0:1:0:1:0]/"},
      {"http://[FFFF:0ABC::00d]/", nullptr, "http://[ffff:abc::d]/"},
      {"http://[::ffff:1.2.3.4]/", nullptr, "http://[::ffff:102:304]/"},
      {"http://[1::2:3.4.5.6]:8080/", nullptr, "http://[1::2:304:506]:8080/"},
      {"sc://[::1]/", nullptr, "sc://[::1]/"},
      {"http://[::1", nullptr, nullptr},
      {"http://[::1]x/", nullptr, nullptr},
      {"http://[]/", nullptr, nullptr},
      {"http://[:1]/", nullptr, nullptr},
      {"http://[1::2::3]/", nullptr, nullptr},
      {"http://[1:2:3:4:5:6:7]/", nullptr, nullptr},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
      {"http://[12345::]/", nullptr, nullptr},
      {"http://[::1.2.3]/", nullptr, nullptr},
      {"http://[::1.2.3.04]/", nullptr, nullptr},
      {"http://[::1.2.3.256]/", nullptr, nullptr},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, nullptr},
      {"http://[::%31]/", nullptr, nullptr},
  });
}

TEST(UrlParse, DomainsAndIdna) {
  expectTable({
      {"http://EXAMPLE.com./", nullptr, "http://example.com./"},
      {"https://fa\xC3\x9F.de/", nullptr, "https://xn--fa-hia.de/"},  // nontransitional: ß kept
      {"https://xn--fa-hia.de/", nullptr, "https://xn--fa-hia.de/"},
      {"https://XN--FA-HIA.DE/", nullptr, "https://xn--fa-hia.de/"},
      {"http://m\xC3\xBCnchen.de/", nullptr, "http://xn--mnchen-3ya.de/"},
      {"http://\xE2\x98\x83.net/", nullptr, "http://xn--n3h.net/"},
      {"http://\xEF\xBC\xA5x.com/", nullptr, "http://ex.com/"},  // fullwidth E maps
      {"http://example\xE3\x80\x82"
       "com/",
       nullptr, "http://example.com/"},  // ideographic full stop
      {"http://a\xC2\xAD"
       "b/",
       nullptr, "http://ab/"},  // soft hyphen is ignored
      {"http://a%41b/", nullptr, "http://aab/"},
      {"http://-a.b-/", nullptr, "http://-a.b-/"},  // CheckHyphens is off
      {"http://ab--cd/", nullptr, "http://ab--cd/"},
      {"http://a_b~c/", nullptr, "http://a_b~c/"},
      {"http://a..b/", nullptr, "http://a..b/"},
      // An ASCII domain is only lower-cased, even with labels that are not
      // valid punycode; with a non-ASCII label, UTS #46 checks them all.
      {"http://xn--/", nullptr, "http://xn--/"},
      {"http://XN--ZZ.b/", nullptr, "http://xn--zz.b/"},
      {"http://xn--a.\xC3\x9F/", nullptr, nullptr},
      {"http://xn--zz.\xC3\xA9/", nullptr, nullptr},
      {"http://%C2%AD/", nullptr, nullptr},  // maps to nothing: empty domain
      {"http://a\xE2\x80\x8D"
       "b/",
       nullptr, nullptr},                               // ZWJ outside a joining context
      {"http://\xD9\xA1.\xD9\xA2/", nullptr, nullptr},  // Bidi rule 1: label starts with an AN digit
      {"https://exa mple.org", nullptr, nullptr},
      {"http://a<b/", nullptr, nullptr},
      {"http://a^b/", nullptr, nullptr},
      {"http://a|b/", nullptr, nullptr},
      {"http://a%/", nullptr, nullptr},
      {"http://%zz/", nullptr, nullptr},
      {"http://%00/", nullptr, nullptr},
      {"http://a\x7f"
       "b/",
       nullptr, nullptr},
      {"http://\xEF\xBF\xBD/", nullptr, nullptr},
      {"http://a%2Fb/", nullptr, nullptr},  // decodes to a forbidden "/"
  });
}

TEST(UrlParse, OpaqueHosts) {
  expectTable({
      {"sc://EXAMPLE/", nullptr, "sc://EXAMPLE/"},
      {"sc://fa\xC3\x9F.de/", nullptr, "sc://fa%C3%9F.de/"},
      {"sc://a%zz/", nullptr, "sc://a%zz/"},
      {"sc://a\"b{c}/", nullptr, "sc://a\"b{c}/"},
      {"sc://a\x7f"
       "b/",
       nullptr, "sc://a%7Fb/"},
      {"sc://a b/", nullptr, nullptr},
      {"sc://a<b/", nullptr, nullptr},
      {"sc://a^b/", nullptr, nullptr},
      {"sc://a|b/", nullptr, nullptr},
      {"sc://[::1/", nullptr, nullptr},
  });
}

TEST(UrlParse, PortsAndUserinfo) {
  expectTable({
      {"http://a:/", nullptr, "http://a/"},
      {"http://a:00080/", nullptr, "http://a/"},
      {"http://a:0/", nullptr, "http://a:0/"},
      {"http://a:65535/", nullptr, "http://a:65535/"},
      {"sc://a:80/", nullptr, "sc://a:80/"},
      {"sc://:80/", nullptr, nullptr},
      {"http://a:65536/", nullptr, nullptr},
      {"http://a:8o/", nullptr, nullptr},
      {"http://a:-1/", nullptr, nullptr},
      {"file://a:80/", nullptr, nullptr},
      {"http://user:pass@host/", nullptr, "http://user:pass@host/"},
      {"http://user:@host/", nullptr, "http://user@host/"},
      {"http://:pass@host/", nullptr, "http://:pass@host/"},
      {"http://@host/", nullptr, "http://host/"},
      {"http://a@b@host/", nullptr, "http://a%40b@host/"},
      {"http://a:b:c@host/", nullptr, "http://a:b%3Ac@host/"},
      {"http://u s\"<>`{}|^;=[]@host/", nullptr, "http://u%20s%22%3C%3E%60%7B%7D%7C%5E%3B%3D%5B%5D@host/"},
      {"http://\xC3\xBC:\xC3\xA4@host/", nullptr, "http://%C3%BC:%C3%A4@host/"},
      {"http://a/b@c/", nullptr, "http://a/b@c/"},
      {"http://@/", nullptr, nullptr},
      {"http://user@/", nullptr, nullptr},
      {"sc://user@/", nullptr, nullptr},
  });
}

TEST(UrlParse, PathsAndDotSegments) {
  expectTable({
      {"http://a/a/./b/../c", nullptr, "http://a/a/c"},
      {"http://a/../../x", nullptr, "http://a/x"},
      {"http://a/b/..", nullptr, "http://a/"},
      {"http://a/b/.", nullptr, "http://a/b/"},
      {"http://a/%2e/b", nullptr, "http://a/b"},
      {"http://a/b/%2E%2e/c", nullptr, "http://a/c"},
      {"http://a/b/.%2E", nullptr, "http://a/"},
      {"http://a/b/%2e./c", nullptr, "http://a/c"},
      {"http://a/.../", nullptr, "http://a/.../"},
      {"http://a/..%2f", nullptr, "http://a/..%2f"},
      {"http://a\\b\\..\\c", nullptr, "http://a/c"},
      {"sc://a/b\\..\\c", nullptr, "sc://a/b\\..\\c"},
      {"sc://a/b/../c/./d", nullptr, "sc://a/c/d"},
      {"sc:/a/../b", nullptr, "sc:/b"},
  });
}

TEST(UrlParse, PercentEncodeSetsPerComponent) {
  // The same characters in each component: path, query (special and not),
  // fragment, opaque path, userinfo.
  expectTable({
      {"http://h/ \"#", nullptr, "http://h/%20%22#"},
      {"http://h/<>`{}?", nullptr, "http://h/%3C%3E%60%7B%7D?"},
      {"http://h/|^'[]\\", nullptr, "http://h/|%5E'[]/"},
      {"http://h/\x01\xC3\xA9", nullptr, "http://h/%01%C3%A9"},
      {"http://h/?a b\"<>`{}'", nullptr, "http://h/?a%20b%22%3C%3E`{}%27"},
      {"sc://h/?a b\"<>`{}'", nullptr, "sc://h/?a%20b%22%3C%3E`{}'"},
      {"http://h/?%zz\xC3\xA9", nullptr, "http://h/?%zz%C3%A9"},
      {"http://h/#a b\"<>`{}'#", nullptr, "http://h/#a%20b%22%3C%3E%60{}'#"},
      {"sc:a b\"<>`{}\x01\xC3\xA9", nullptr, "sc:a b\"<>`{}%01%C3%A9"},
      // In an opaque path only the space just before "?" or "#" is encoded.
      {"sc:a  b  ?q", nullptr, "sc:a  b %20?q"},
      {"sc:a \t #f", nullptr, "sc:a %20#f"},
      {"http://h/%41%zz", nullptr, "http://h/%41%zz"},
  });
}

TEST(PercentEncode, Sets) {
  const std::string probe = " \"#$%&'+,/:;<=>?@[\\]^`{|}~!()\x01\x7f\xC3\xA9";
  EXPECT_EQ(percentEncode(probe, PercentEncodeSet::C0Control), " \"#$%&'+,/:;<=>?@[\\]^`{|}~!()%01%7F%C3%A9");
  EXPECT_EQ(percentEncode(probe, PercentEncodeSet::Fragment), "%20%22#$%&'+,/:;%3C=%3E?@[\\]^%60{|}~!()%01%7F%C3%A9");
  EXPECT_EQ(percentEncode(probe, PercentEncodeSet::Query), "%20%22%23$%&'+,/:;%3C=%3E?@[\\]^`{|}~!()%01%7F%C3%A9");
  EXPECT_EQ(percentEncode(probe, PercentEncodeSet::SpecialQuery),
            "%20%22%23$%&%27+,/:;%3C=%3E?@[\\]^`{|}~!()%01%7F%C3%A9");
  EXPECT_EQ(percentEncode(probe, PercentEncodeSet::Path),
            "%20%22%23$%&'+,/:;%3C=%3E%3F@[\\]%5E%60%7B|%7D~!()%01%7F%C3%A9");
  EXPECT_EQ(percentEncode(probe, PercentEncodeSet::Userinfo),
            "%20%22%23$%&'+,%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~!()%01%7F%C3%A9");
  EXPECT_EQ(percentEncode(probe, PercentEncodeSet::Component),
            "%20%22%23%24%25%26'%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~!()%01%7F%C3%A9");
  EXPECT_EQ(percentEncode(probe, PercentEncodeSet::FormUrlencoded, true),
            "+%22%23%24%25%26%27%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E%21%28%29%01%7F%C3%A9");
  EXPECT_EQ(percentDecode("%41%zz%4%c3%A9%"), "A%zz%4\xC3\xA9%");
}

TEST(UrlParse, FileUrls) {
  expectTable({
      {"file:///C:/a/b", nullptr, "file:///C:/a/b"},
      {"file:///C|/a/b", nullptr, "file:///C:/a/b"},
      {"file:C:/a", nullptr, "file:///C:/a"},
      {"file://C:/a", nullptr, "file:///C:/a"},
      {"file:c|", nullptr, "file:///c:"},
      {"file:///C:/../..", nullptr, "file:///C:/"},
      {"file:///c:/a/../../b", nullptr, "file:///c:/b"},
      {"file://localhost/x", nullptr, "file:///x"},
      {"file://LOCALHOST/x", nullptr, "file:///x"},
      {"file://host/x", nullptr, "file://host/x"},
      {"file://host/C|/x", nullptr, "file://host/C:/x"},
      {"file://127.1/x", nullptr, "file://127.0.0.1/x"},
      {"file:", nullptr, "file:///"},
      {"file:x", nullptr, "file:///x"},
      {"file:\\\\host\\share\\f", nullptr, "file://host/share/f"},
      {"FILE:///X", nullptr, "file:///X"},
      {"file:///%2e%2e/x", nullptr, "file:///x"},
      {"..", "file:///C:/x", "file:///C:/"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},
      {"/C|/x", "file:///D:/a", "file:///C:/x"},
      {"C|/x", "file:///D:/a", "file:///C:/x"},
      {"x", "file://host/a/b", "file://host/a/x"},
      {"?q", "file:///a/b", "file:///a/b?q"},
      {"file://user@host/", nullptr, nullptr},
      {"file://ex ample/", nullptr, nullptr},
  });
}

TEST(UrlParse, RelativeResolution) {
  const char* base = "http://u:p@a:81/b/c?q#f";
  expectTable({
      {"x", base, "http://u:p@a:81/b/x"},     {"./x", base, "http://u:p@a:81/b/x"},
      {"../x", base, "http://u:p@a:81/x"},    {"../../../x", base, "http://u:p@a:81/x"},
      {"/x", base, "http://u:p@a:81/x"},      {"\\x", base, "http://u:p@a:81/x"},
      {"//h/x", base, "http://h/x"},          {"\\\\h\\x", base, "http://h/x"},
      {"?y", base, "http://u:p@a:81/b/c?y"},  {"#g", base, "http://u:p@a:81/b/c?q#g"},
      {"", base, "http://u:p@a:81/b/c?q"},    {"http:x", base, "http://u:p@a:81/b/x"},
      {"https:x", base, "https://x/"},        {"x:y", base, "x:y"},
      {"x", "sc://h/a/b", "sc://h/a/x"},      {"\\x", "sc://h/a/b", "sc://h/a/\\x"},
      {"#x", "sc:opaque?q", "sc:opaque?q#x"}, {"x", "sc:opaque", nullptr},
      {"?x", "sc:opaque", nullptr},           {"x", nullptr, nullptr},
  });
}

TEST(UrlParse, FailureMessages) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"no-scheme", "invalid URL: missing scheme"},
      {"http://[::1", "invalid URL: invalid host (unclosed IPv6 address)"},
      {"http://[1::2::3]/", "invalid URL: invalid host (invalid IPv6 address)"},
      {"http://999999999999/", "invalid URL: invalid host (invalid IPv4 address)"},
      {"https://exa mple.org", "invalid URL: invalid host (forbidden domain code point)"},
      {"http://xn--a.\xC3\x9F/", "invalid URL: invalid host (domain to ASCII failed)"},
      {"http://%C2%AD/", "invalid URL: invalid host (empty domain)"},
      {"sc://a b/", "invalid URL: invalid host (forbidden host code point)"},
      {"http://a:99999/", "invalid URL: port out of range"},
      {"http://a:8o/", "invalid URL: invalid port"},
      {"http://user@/", "invalid URL: missing host"},
      {"http:///", "invalid URL: missing host"},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.input);
    ASSERT_FALSE(url.ok()) << c.input;
    EXPECT_EQ(url.error().message, c.message) << c.input;
  }
}

TEST(UrlParse, Components) {
  auto url = parseUrl("https://us%20er:pa@sub.EXAMPLE.com:8443/a/b.html?x=1#top");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "us%20er");
  EXPECT_EQ(url->password, "pa");
  EXPECT_EQ(url->host, "sub.example.com");
  EXPECT_EQ(url->hostKind, HostKind::Domain);
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, (std::vector<std::string>{"a", "b.html"}));
  EXPECT_FALSE(url->hasOpaquePath());
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->hostname(), "sub.example.com");
  EXPECT_EQ(url->hostWithPort(), "sub.example.com:8443");
  EXPECT_EQ(url->portString(), "8443");
  EXPECT_EQ(url->pathname(), "/a/b.html");
  EXPECT_EQ(url->search(), "?x=1");
  EXPECT_EQ(url->hash(), "#top");
  EXPECT_EQ(url->href(true), "https://us%20er:pa@sub.example.com:8443/a/b.html?x=1");

  auto empty = parseUrl("http://h/?#");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->query, "");
  EXPECT_EQ(empty->fragment, "");
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");

  auto opaque = parseUrl("mailto:a@b?subject=x");
  ASSERT_TRUE(opaque.ok());
  EXPECT_TRUE(opaque->hasOpaquePath());
  EXPECT_EQ(opaque->opaquePath, "a@b");
  EXPECT_FALSE(opaque->host.has_value());
  EXPECT_EQ(opaque->hostname(), "");
  EXPECT_EQ(opaque->pathname(), "a@b");

  struct KindCase {
    const char* input;
    HostKind kind;
    const char* host;
  };
  const KindCase kinds[] = {
      {"http://a.b/", HostKind::Domain, "a.b"},
      {"http://1.2.3.4/", HostKind::IPv4, "1.2.3.4"},
      {"http://[::1]/", HostKind::IPv6, "[::1]"},
      {"sc://h/", HostKind::Opaque, "h"},
      {"sc:///", HostKind::Empty, ""},
      {"file:///x", HostKind::Empty, ""},
      {"file://[::1]/", HostKind::IPv6, "[::1]"},
  };
  for (const auto& k : kinds) {
    auto u = parseUrl(k.input);
    ASSERT_TRUE(u.ok()) << k.input;
    EXPECT_EQ(u->hostKind, k.kind) << k.input;
    EXPECT_EQ(u->host, k.host) << k.input;
  }
}

TEST(UrlParse, Origins) {
  struct Case {
    const char* input;
    const char* origin;
  };
  const Case cases[] = {
      {"https://example.com:443/x", "https://example.com"},
      {"http://EXAMPLE.com:8080/", "http://example.com:8080"},
      {"ws://[::1]:9/", "ws://[::1]:9"},
      {"ftp://a/", "ftp://a"},
      {"file:///x", "null"},
      {"sc://h/", "null"},
      {"data:text/plain,x", "null"},
      {"blob:https://a.com:443/uuid", "https://a.com"},
      {"blob:http://a.com:8080/uuid", "http://a.com:8080"},
      {"blob:ws://a/", "null"},
      {"blob:sc://a/", "null"},
      {"blob:blob:https://a/x", "null"},
      {"blob:not a url", "null"},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.input);
    ASSERT_TRUE(url.ok()) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
  }
}

TEST(UrlParse, InvalidUtf8BecomesReplacementCharacter) {
  auto path = parseUrl(
      "http://h/a\xFF"
      "b\xC3?\xE2\x82#\xF0\x9F\x98");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path->href(), "http://h/a%EF%BF%BDb%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  // Surrogates encoded in UTF-8 are invalid too (one U+FFFD per byte here).
  auto surrogate = parseUrl("sc:\xED\xA0\x80");
  ASSERT_TRUE(surrogate.ok());
  EXPECT_EQ(surrogate->href(), "sc:%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(parseUrl("http://a\xFF"
                        "b/")
                   .ok());
  EXPECT_FALSE(parseUrl("http://a%FFb/").ok());
  EXPECT_EQ(parseUrl(std::string("sc:a\0b", 6))->href(), "sc:a%00b");
}

struct SetterCase {
  const char* url;
  const char* setter;
  const char* value;
  bool accepted;
  const char* expected;
};

TEST(UrlSetters, Table) {
  const SetterCase cases[] = {
      {"https://h:8080/p", "protocol", "http", true, "http://h:8080/p"},
      {"https://h:80/p", "protocol", "HTTP:ignored", true, "http://h/p"},
      {"https://h/p", "protocol", "sc", false, "https://h/p"},
      {"sc://h/p", "protocol", "https", false, "sc://h/p"},
      {"sc://h/p", "protocol", "other", true, "other://h/p"},
      {"https://u@h/p", "protocol", "file", false, "https://u@h/p"},
      {"file:///p", "protocol", "https", false, "file:///p"},
      {"https://h/p", "protocol", "1x", false, "https://h/p"},
      {"https://h/p", "protocol", "a b", false, "https://h/p"},
      {"https://h/p", "username", "me:you@", true, "https://me%3Ayou%40@h/p"},
      {"https://u:p@h/p", "username", "", true, "https://:p@h/p"},
      {"file:///p", "username", "x", false, "file:///p"},
      {"sc:opaque", "username", "x", false, "sc:opaque"},
      {"https://h/p", "password", "s e", true, "https://:s%20e@h/p"},
      {"https://h/p", "host", "other.org:81", true, "https://other.org:81/p"},
      {"https://h:81/p", "host", "other.org", true, "https://other.org:81/p"},
      {"https://h/p", "host", "x:99999", false, "https://x/p"},  // host set, then the port fails
      {"https://h/p", "host", "", false, "https://h/p"},
      {"https://h/p", "host", "a b", false, "https://h/p"},
      {"https://h/p", "host", "EXAMPLE.com/ignored", true, "https://example.com/p"},
      {"sc://h/p", "host", "", true, "sc:///p"},
      {"sc://u@h/p", "host", "", false, "sc://u@h/p"},
      {"sc:opaque", "host", "h", false, "sc:opaque"},
      {"file://h/p", "host", "localhost", true, "file:///p"},
      {"https://h:81/p", "hostname", "other.org", true, "https://other.org:81/p"},
      {"https://h/p", "hostname", "other.org:81", false, "https://h/p"},
      {"https://h/p", "hostname", "[::2]", true, "https://[::2]/p"},
      {"https://h/p", "port", "81", true, "https://h:81/p"},
      {"https://h:81/p", "port", "443", true, "https://h/p"},
      {"https://h:81/p", "port", "", true, "https://h/p"},
      {"https://h/p", "port", "8080abc", true, "https://h:8080/p"},
      {"https://h:81/p", "port", "abc", false, "https://h:81/p"},
      {"https://h:81/p", "port", "99999", false, "https://h:81/p"},
      {"file:///p", "port", "1", false, "file:///p"},
      {"https://h/p", "pathname", "a/../b c?#", true, "https://h/b%20c%3F%23"},
      {"https://h/p", "pathname", "", true, "https://h/"},
      {"sc://h/p", "pathname", "", true, "sc://h"},
      {"sc:/p", "pathname", "", true, "sc:/"},
      {"sc:opaque", "pathname", "x", false, "sc:opaque"},
      {"https://h/p?q", "search", "?a b#'", true, "https://h/p?a%20b%23%27"},
      {"https://h/p?q", "search", "", true, "https://h/p"},
      {"sc:opaque  ?q", "search", "", true, "sc:opaque %20"},
      {"https://h/p#f", "hash", "#x `y", true, "https://h/p#x%20%60y"},
      {"data:a  #x", "hash", "", true, "data:a %20"},
      {"data:a  ?q#x", "hash", "", true, "data:a %20?q"},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    const bool accepted = test::setUrlAttribute(*url, c.setter, c.value);
    const std::string label = std::string(c.url) + " ." + c.setter + " = '" + c.value + "'";
    EXPECT_EQ(accepted, c.accepted) << label;
    EXPECT_EQ(url->href(), c.expected) << label;
  }
}

TEST(UrlStateOverride, RunsTheParserFromAState) {
  Url dummy;
  dummy.scheme = "foo";
  ASSERT_TRUE(runUrlParser("BAR:", dummy, UrlParserState::SchemeStart).ok());
  EXPECT_EQ(dummy.scheme, "bar");
  // A non-special scheme cannot become special: a plain return, unchanged.
  ASSERT_TRUE(runUrlParser("https:", dummy, UrlParserState::SchemeStart).ok());
  EXPECT_EQ(dummy.scheme, "bar");
  EXPECT_FALSE(runUrlParser("1:", dummy, UrlParserState::SchemeStart).ok());

  auto url = parseUrl("https://dummy.invalid/");
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(runUrlParser("EXAMPLE.com", *url, UrlParserState::Hostname).ok());
  EXPECT_EQ(url->hostname(), "example.com");
  EXPECT_FALSE(runUrlParser("a b", *url, UrlParserState::Hostname).ok());
  EXPECT_TRUE(runUrlParser("443", *url, UrlParserState::Port).ok());
  EXPECT_EQ(url->port, std::nullopt);
  EXPECT_FALSE(runUrlParser("x", *url, UrlParserState::Port).ok());

  Url queryOnly;
  queryOnly.scheme = "https";
  ASSERT_TRUE(runUrlParser("a b", queryOnly, UrlParserState::Query).ok());
  EXPECT_EQ(queryOnly.query, "a%20b");

  auto host = parseHost("0x7f.1", false);
  ASSERT_TRUE(host.ok());
  EXPECT_EQ(host->serialized, "127.0.0.1");
  EXPECT_EQ(host->kind, HostKind::IPv4);
  EXPECT_EQ(parseHost("0x7f.1", true)->kind, HostKind::Opaque);
  EXPECT_EQ(domainToAscii("Fa\xC3\x9F.DE").value(), "xn--fa-hia.de");
  EXPECT_FALSE(domainToAscii("-a.b", true).ok());  // strict: CheckHyphens
  EXPECT_TRUE(domainToAscii("-a.b", false).ok());
}

TEST(UrlParse, DefaultPortsAndSpecialSchemes) {
  EXPECT_EQ(defaultPort("http"), 80);
  EXPECT_EQ(defaultPort("https"), 443);
  EXPECT_EQ(defaultPort("ws"), 80);
  EXPECT_EQ(defaultPort("wss"), 443);
  EXPECT_EQ(defaultPort("ftp"), 21);
  EXPECT_EQ(defaultPort("file"), std::nullopt);
  EXPECT_EQ(defaultPort("sc"), std::nullopt);
  EXPECT_TRUE(isSpecialScheme("file"));
  EXPECT_FALSE(isSpecialScheme("HTTP"));  // schemes are compared lower-cased
  EXPECT_FALSE(isSpecialScheme("blob"));
}

TEST(UrlParse, LongHostileInputsStayCorrect) {
  // Correctness on 1 MiB inputs (speed is measured in bench/url_bench.cpp).
  const size_t big = 1 << 20;
  std::string dots = "http://a/";
  while (dots.size() < big) dots += "../b/";
  auto a = parseUrl(dots);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->href(), "http://a/b/");

  std::string labels = "http://";
  while (labels.size() < big) labels += "\xC3\xA9.";
  labels += "com/";
  auto b = parseUrl(labels);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->host->substr(0, 16), "xn--9ca.xn--9ca.");
  EXPECT_EQ(b->host->substr(b->host->size() - 11), "xn--9ca.com");

  // A Bidi label far away still makes every label follow the Bidi rules.
  std::string bidi = "http://1a.";
  while (bidi.size() < big) bidi += "b.";
  EXPECT_TRUE(parseUrl(bidi + "c/").ok());
  EXPECT_FALSE(parseUrl(bidi + "\xD7\x90/").ok());  // "1a" breaks rule 1 once the name is Bidi
  EXPECT_TRUE(parseUrl("http://a1." + bidi.substr(10) + "\xD7\x90/").ok());

  std::string ats = "http://";
  ats.append(big, '@');
  ats += "h/";
  auto c = parseUrl(ats);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->host, "h");
  EXPECT_EQ(c->username.size(), (big - 1) * 3);

  std::string ipv6 = "http://[";
  while (ipv6.size() < big) ipv6 += "1:";
  EXPECT_FALSE(parseUrl(ipv6 + "]/").ok());
  std::string port = "http://h:";
  port.append(big, '0');
  EXPECT_EQ(parseUrl(port + "1/")->port, 1);
}

}  // namespace
}  // namespace ph::web
