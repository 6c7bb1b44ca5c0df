// The URL parser against the web-platform-tests URL data (tests/wpt/): each
// test reads one data file and checks every row the way the web-platform-tests
// harness beside that file does, through this library's API.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "url_attributes.h"
#include "web/url/url.h"
#include "wpt_harness.h"

namespace ph::web {
namespace {

using json = nlohmann::ordered_json;
using wpt::asJson;
using wpt::Problems;

// new URL(input, base): the base is parsed first and must succeed.
Result<Url> construct(const std::string& input, const json& base) {
  // A null base means that there is none. If a base is given but fails to parse, its error is
  // returned even when the input could stand alone.
  if (base.is_null()) return parseUrl(input);
  auto baseUrl = parseUrl(base.get<std::string>());
  if (!baseUrl) return baseUrl.error();
  return parseUrl(input, &*baseUrl);
}

// url.searchParams.toString(): the query parsed as
// application/x-www-form-urlencoded and serialised again.
std::string searchParamsString(const Url& url) {
  std::string out;
  const std::string query = url.query.value_or("");
  size_t start = 0;
  // The bound includes size() so that an empty last piece is visited too; after the last piece,
  // start is size() + 1 and the loop ends. For "a=b", end is 3 and start becomes 4.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string sequence = query.substr(start, end - start);
    start = end + 1;
    // Empty pieces yield no pair, so "a&&b" gives "a=&b=".
    if (sequence.empty()) continue;
    const size_t eq = sequence.find('=');
    // Only the first "=" splits: "a=b=c" has the name "a" and the value "b=c". Without one, eq is
    // npos, so the whole piece is the name and the value is empty.
    std::string name = sequence.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : sequence.substr(eq + 1);
    for (std::string* s : {&name, &value}) {
      // Must come before decoding, or a plus written as "%2B" would turn into a space as well:
      // "a+b%2Bc" has to decode to "a b+c".
      for (char& c : *s) c = c == '+' ? ' ' : c;
      *s = percentEncode(percentDecode(*s), PercentEncodeSet::FormUrlencoded, true);
    }
    if (!out.empty()) out += '&';
    out += name + "=" + value;
  }
  return out;
}

// Used by both urltestdata.json suites and matched word for word against known-differences.json. A
// null base is left out of the label.
std::string rowLabel(const json& row) {
  std::string label = "input " + asJson(row.at("input").get<std::string>());
  if (!row.at("base").is_null()) label += " base " + asJson(row.at("base").get<std::string>());
  return label;
}

// A row marked as a failure only has to fail; any other row must parse and then match in every
// attribute named below. The index counts comment strings too, so it stays the position in the
// file.
TEST(WptUrl, UrlTestData) {
  const json data = wpt::loadData("urltestdata.json");
  wpt::Suite suite("urltestdata.json");
  for (size_t i = 0; i < data.size(); ++i) {
    const json& row = data[i];
    if (row.is_string()) continue;  // a comment
    Problems problems;
    auto url = construct(row.at("input").get<std::string>(), row.at("base"));
    // Rows without the key are expected to parse.
    if (row.value("failure", false)) {
      if (url) problems.add("expected failure, got " + asJson(url->href()));
    } else if (!url) {
      problems.add("expected " + asJson(row.at("href").get<std::string>()) + ", got failure: " + url.error().message);
    } else {
      for (const char* name :
           {"href", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash"}) {
        problems.expectEqual(name, row.at(name).get<std::string>(), test::getUrlAttribute(*url, name));
      }
      // Optional in the data, unlike the attributes above, whose absence would make at() throw.
      if (row.contains("searchParams")) {
        problems.expectEqual("searchParams", row.at("searchParams").get<std::string>(), searchParamsString(*url));
      }
    }
    suite.record(i, rowLabel(row), problems);
  }
}

// The second pass over the same file, with a section of its own, so a row may differ here and
// still be required to pass above. An entry without a section is loaded by both suites, and this
// one reports it as not in the data if its row has no origin.
TEST(WptUrl, UrlTestDataOrigins) {
  const json data = wpt::loadData("urltestdata.json");
  wpt::Suite suite("urltestdata.json", "origin");
  for (size_t i = 0; i < data.size(); ++i) {
    const json& row = data[i];
    if (row.is_string() || !row.contains("origin")) continue;
    Problems problems;
    auto url = construct(row.at("input").get<std::string>(), row.at("base"));
    if (!url) {
      problems.add("expected origin " + asJson(row.at("origin").get<std::string>()) +
                   ", got failure: " + url.error().message);
    } else {
      problems.expectEqual("origin", row.at("origin").get<std::string>(), url->origin());
    }
    suite.record(i, rowLabel(row), problems);
  }
}

// Each row starts from a freshly parsed href, applies one setter and compares only the attributes
// the row lists under "expected".
TEST(WptUrl, SettersTests) {
  const json data = wpt::loadData("setters_tests.json");
  wpt::Suite suite("setters_tests.json");
  size_t index = 0;  // rows are numbered across the attributes, in file order
  for (const auto& [attribute, rows] : data.items()) {
    // A top-level note rather than an attribute with rows, so it takes no index.
    if (attribute == "comment") continue;
    for (const json& row : rows) {
      const std::string href = row.at("href"), value = row.at("new_value");
      const std::string label = asJson(href) + "." + attribute + " = " + asJson(value);
      Problems problems;
      auto url = parseUrl(href);
      if (!url) {
        problems.add("the row's URL does not parse: " + url.error().message);
      } else {
        (void)test::setUrlAttribute(*url, attribute, value);
        // The setter's own result is dropped above; a refused value shows here, where the row then
        // expects the old attributes.
        for (const auto& [name, expected] : row.at("expected").items()) {
          problems.expectEqual(name, expected.get<std::string>(), test::getUrlAttribute(*url, name));
        }
      }
      suite.record(index++, label, problems);
    }
  }
}

// Each host is checked three ways: parsing "https://<input>/x", and the host
// and hostname setters on "https://x/x" (which keep "x" when it fails).
TEST(WptUrl, ToAscii) {
  // All three suites use the same index and label for a row; the section lets
  // known-differences.json list one way of checking without the others.
  const json data = wpt::loadData("toascii.json");
  wpt::Suite viaUrl("toascii.json", "URL");
  wpt::Suite viaHost("toascii.json", "host setter");
  wpt::Suite viaHostname("toascii.json", "hostname setter");
  for (size_t i = 0; i < data.size(); ++i) {
    const json& row = data[i];
    if (row.is_string()) continue;
    const std::string input = row.at("input");
    // A null output marks a host that must be refused.
    const bool fails = row.at("output").is_null();
    const std::string output = fails ? "" : row.at("output").get<std::string>();
    const std::string label = asJson(input);

    Problems parsed;
    auto url = parseUrl("https://" + input + "/x");
    if (fails) {
      if (url) parsed.add("expected failure, got " + asJson(url->href()));
    } else if (!url) {
      parsed.add("expected " + asJson(output) + ", got failure: " + url.error().message);
    } else {
      // No port is written in the URL, so the host with its port must equal the bare host name.
      parsed.expectEqual("host", output, url->hostWithPort());
      parsed.expectEqual("hostname", output, url->hostname());
      parsed.expectEqual("pathname", "/x", url->pathname());
      parsed.expectEqual("href", "https://" + output + "/x", url->href());
    }
    viaUrl.record(i, label, parsed);

    // Pairs each attribute with the suite that counts it, so one loop body serves both setters.
    const std::pair<const char*, wpt::Suite*> setters[] = {{"host", &viaHost}, {"hostname", &viaHostname}};
    for (const auto& [attribute, suite] : setters) {
      Problems problems;
      // Parsed anew for each setter, so the host setter's effect cannot hide a failure of the
      // hostname setter.
      auto url = parseUrl("https://x/x");
      // A failure here leaves the whole test, not just this row, since no setter could be checked
      // without this URL.
      ASSERT_TRUE(url.ok());
      (void)test::setUrlAttribute(*url, attribute, input);
      problems.expectEqual(attribute, fails ? "x" : output, test::getUrlAttribute(*url, attribute));
      suite->record(i, label, problems);
    }
  }
}

// Only the UTF-8 column applies: this parser encodes queries in UTF-8 only.
// The query and the fragment of "https://doesnotmatter.invalid/?<input>#<input>".
TEST(WptUrl, PercentEncodingUtf8) {
  const json data = wpt::loadData("percent-encoding.json");
  wpt::Suite suite("percent-encoding.json", "utf-8");
  for (size_t i = 0; i < data.size(); ++i) {
    const json& row = data[i];
    if (row.is_string()) continue;
    const std::string input = row.at("input");
    const std::string expected = row.at("output").at("utf-8");
    Problems problems;
    // The same input goes into both places, and one expected string serves for both.
    auto url = parseUrl("https://doesnotmatter.invalid/?" + input + "#" + input);
    if (!url) {
      problems.add("got failure: " + url.error().message);
    } else {
      // The data holds only the encoded text, so the delimiters that search() and hash() include
      // are added here.
      problems.expectEqual("search", "?" + expected, url->search());
      problems.expectEqual("hash", "#" + expected, url->hash());
    }
    suite.record(i, asJson(input), problems);
  }
}

}  // namespace
}  // namespace ph::web
