// UrlPattern: component canonicalisation, the dictionary processing, the
// construction of the eight components and matching.
#include "web/url_pattern/url_pattern.h"

#include <array>

#include "web/ascii.h"
#include "web/url_pattern/url_pattern_internal.h"
#include "web/utf8.h"

namespace ph::web {

using namespace url_pattern_detail;

namespace {

// Turns a pattern into eight compiled component expressions and matches URLs against them one
// component at a time. A constructor string or a dictionary goes through processInit in pattern
// mode, then compile builds each component with compileComponent, passing a canonicaliser that
// normalises its fixed text. On the input side, a string, a Url or a dictionary becomes an array
// of eight canonical strings in ComponentIndex order, which testValues or matchValues runs against
// the expressions. The same canonicalisers serve both sides, so equivalent spellings in a pattern
// and in an input compare equal. Compiled is filled in by compile and is const from then on,
// shared by copies of the UrlPattern.
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};

bool isSpecial(std::string_view scheme) {
  for (std::string_view s : kSpecialSchemes) {
    if (s == scheme) return true;
  }
  return false;
}

// Returning a plain Error lets the same helper serve functions with different Result types, since
// the error converts to each of them.
Error invalid(std::string_view what) { return fail("invalid URL pattern: " + std::string(what)); }

// ---- Canonicalisation of component values ----------------------------------

Result<std::string> canonicalizeProtocol(std::string_view value) {
  // Empty text has to leave early: "://dummy.test" has no scheme and would be reported as an
  // error.
  if (value.empty()) return std::string();
  // The scheme is validated by parsing a whole URL built around it, and the parser's own
  // normalised scheme is returned, so "HTTPS" gives "https" while "1a" fails because a scheme must
  // start with a letter.
  auto parsed = parseUrl(std::string(value) + "://dummy.test");
  if (!parsed) return invalid("invalid protocol");
  return parsed->scheme;
}

// Encodes only and has no failure path. For example "a:b" becomes "a%3Ab"; a "%" is not in the
// userinfo set, so text that is already encoded is not encoded twice.
Result<std::string> canonicalizeUserinfo(std::string_view value) {
  return percentEncode(value, PercentEncodeSet::Userinfo);
}

// Special (domain) host parsing unless the protocol is known and not special.
Result<std::string> canonicalizeHostname(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  Url dummy;
  // An empty protocol counts as unknown and falls back to "https". That case is real: in URL mode
  // processInit starts the protocol as an empty string, not as an unset one.
  dummy.scheme = protocol && !isSpecial(*protocol) && !protocol->empty() ? std::string(*protocol) : "https";
  auto ran = runUrlParser(value, dummy, UrlParserState::Hostname);
  // The parser can succeed without setting a host, so both conditions are checked before the
  // dereference below.
  if (!ran || !dummy.host) return invalid("invalid hostname");
  return *dummy.host;
}

// Checks the characters only, not the structure of the address, because as an encoding callback it
// receives pieces of fixed text rather than a complete address. Letters are lowercased and nothing
// is compressed: "[2001:DB8::1]" gives "[2001:db8::1]", and a "." or "%" is an error.
Result<std::string> canonicalizeIPv6Hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    // The cast keeps bytes above 127 from reaching the digit test as negative numbers where char
    // is signed.
    if (!isAsciiHexDigit(static_cast<unsigned char>(c)) && c != '[' && c != ']' && c != ':') {
      return invalid("invalid IPv6 hostname");
    }
    result += asciiLower(c);
  }
  return result;
}

// The URL parser's port state: digits up to the first other code point
// ("8080abc" gives 8080, "8\t0" gives 80), and the protocol's default port
// gives "".
Result<std::string> canonicalizePort(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  Url dummy;
  // Without a protocol the scheme stays empty, so no port counts as a default and "443" is kept.
  if (protocol) dummy.scheme = std::string(*protocol);
  auto ran = runUrlParser(value, dummy, UrlParserState::Port);
  // The reason is picked by searching the parser's message for "out of range"; rewording that
  // message there would make this report "invalid port" instead.
  if (!ran)
    return invalid(ran.error().message.find("out of range") != std::string::npos ? "port out of range"
                                                                                 : "invalid port");
  return dummy.portString();
}

Result<std::string> canonicalizePathname(std::string_view value) {
  if (value.empty()) return std::string();
  bool leadingSlash = value[0] == '/';
  // A path without a leading slash gets the prefix "/-" while it is parsed. A bare "/" would make
  // a leading ".." a whole segment and the parser would drop it; with the prefix, "../x" is parsed
  // as "/-../x", whose first segment "-.." is ordinary text, and comes back as "../x".
  std::string modified = leadingSlash ? "" : "/-";
  modified += value;
  Url dummy;
  auto ran = runUrlParser(modified, dummy, UrlParserState::PathStart);
  if (!ran) return invalid("invalid pathname");
  std::string result = dummy.pathname();
  // Removes the two prefix characters again. Dot segments can consume the prefix: "a/../.." is
  // parsed as "/-a/../.." and leaves just "/", which is shorter than two characters, so the result
  // is empty.
  if (!leadingSlash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

Result<std::string> canonicalizeOpaquePathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  // The opaque path is set, though empty, before parsing starts, because the parser state entered
  // here appends to an existing opaque path.
  dummy.opaquePath = std::string();
  auto ran = runUrlParser(value, dummy, UrlParserState::OpaquePath);
  if (!ran) return invalid("invalid pathname");
  return dummy.opaquePath.value_or(std::string());
}

Result<std::string> canonicalizeSearch(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  // Entering the parser at the query state skips the "?" transition that would normally create the
  // query, so it is created here. canonicalizeHash does the same for the fragment.
  dummy.query = std::string();
  auto ran = runUrlParser(value, dummy, UrlParserState::Query);
  if (!ran) return invalid("invalid search");
  return dummy.query.value_or(std::string());
}

Result<std::string> canonicalizeHash(std::string_view value) {
  if (value.empty()) return std::string();
  Url dummy;
  dummy.fragment = std::string();
  auto ran = runUrlParser(value, dummy, UrlParserState::Fragment);
  if (!ran) return invalid("invalid hash");
  return dummy.fragment.value_or(std::string());
}

// ---- Dictionary processing ---------------------------------------------------

enum class InitType { Pattern, Url };

// Text taken from a base URL is literal. In a pattern its syntax characters must be escaped, or a
// base path such as "/a+b" would be read as containing a modifier; it becomes "/a\+b". An input
// dictionary is not a pattern and takes the text unchanged.
std::string processBaseUrlString(std::string_view input, InitType type) {
  if (type != InitType::Pattern) return std::string(input);
  return escapePatternString(input);
}

// In a pattern the leading slash may also be escaped or open a group, so "\/a" and "{/a}" are
// absolute too. In URL mode only a literal "/" counts.
bool isAbsolutePathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// Runs `canon` in URL mode; a pattern keeps the text as written.
template <class F>
Result<std::string> processValue(std::string_view value, InitType type, F canon) {
  // Canonicalising here would damage pattern syntax. For patterns it happens later, when
  // compileComponent hands the canonicaliser to the pattern parser for the fixed text alone.
  if (type == InitType::Pattern) return std::string(value);
  return canon(value);
}

// Merges a dictionary with its base URL in two stages: components are first inherited from the
// base, then those given explicitly overwrite them. In URL mode the eight components in the result
// are set, which valuesOf relies on when it dereferences them. In pattern mode a component that is
// neither given nor inherited stays unset, and compile turns it into "*".
Result<UrlPatternInit> processInit(const UrlPatternInit& init, InitType type) {
  UrlPatternInit result;
  if (type == InitType::Url) {
    result.protocol = result.username = result.password = result.hostname = result.port = result.pathname =
        result.search = result.hash = std::string();
  }
  std::optional<Url> baseUrl;
  if (init.baseUrl) {
    auto parsed = parseUrl(*init.baseUrl);
    if (!parsed) return invalid("invalid base URL");
    baseUrl = std::move(*parsed);
    const Url& base = *baseUrl;
    if (!init.protocol) result.protocol = processBaseUrlString(base.scheme, type);
    // Credentials are inherited by inputs only. A pattern built on a base URL that has credentials
    // leaves them unset, so they match anything.
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username) {
      result.username = processBaseUrlString(base.username, type);
    }
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password) {
      result.password = processBaseUrlString(base.password, type);
    }
    if (!init.protocol && !init.hostname) {
      result.hostname = processBaseUrlString(base.host.value_or(std::string()), type);
    }
    if (!init.protocol && !init.hostname && !init.port) {
      // A base without an explicit port gives "" rather than unset, so a pattern inheriting it
      // matches only an empty port. Digits need no escaping.
      result.port = base.port ? std::to_string(*base.port) : std::string();
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = processBaseUrlString(base.pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = processBaseUrlString(base.query.value_or(std::string()), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
      result.hash = processBaseUrlString(base.fragment.value_or(std::string()), type);
    }
  }
  auto assign = [](std::optional<std::string>& field, Result<std::string> value) -> Result<void> {
    if (!value) return value.error();
    field = std::move(*value);
    return {};
  };
  if (init.protocol) {
    std::string_view stripped = *init.protocol;
    // Removes a single trailing colon, so "https:" and "https" mean the same. The search and hash
    // below treat one leading "?" or "#" likewise.
    if (!stripped.empty() && stripped.back() == ':') stripped.remove_suffix(1);
    auto r = assign(result.protocol, processValue(stripped, type, canonicalizeProtocol));
    if (!r) return r.error();
  }
  if (init.username) {
    auto r = assign(result.username, processValue(*init.username, type, canonicalizeUserinfo));
    if (!r) return r.error();
  }
  if (init.password) {
    auto r = assign(result.password, processValue(*init.password, type, canonicalizeUserinfo));
    if (!r) return r.error();
  }
  // Read after the protocol has been inherited or overwritten, because the host, port and path
  // rules depend on the final value. This is a view into result.protocol, which must not be
  // changed from here on.
  std::optional<std::string_view> protocol;
  if (result.protocol) protocol = *result.protocol;
  if (init.hostname) {
    auto r = assign(result.hostname, processValue(*init.hostname, type, [&](std::string_view v) {
                      return canonicalizeHostname(v, protocol);
                    }));
    if (!r) return r.error();
  }
  if (init.port) {
    auto r = assign(result.port,
                    processValue(*init.port, type, [&](std::string_view v) { return canonicalizePort(v, protocol); }));
    if (!r) return r.error();
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // Resolves a relative path against the directory of the base path: base "/dir/page" and
    // pathname "img" give "/dir/img". This happens whenever a base is present, even if the
    // dictionary names its own hostname. An opaque base path has no directories, so nothing is
    // prepended.
    if (baseUrl && !baseUrl->hasOpaquePath() && !isAbsolutePathname(pathname, type)) {
      // Escaped before joining, so that in a pattern the base part stays literal while the given
      // part keeps its syntax.
      std::string basePath = processBaseUrlString(baseUrl->pathname(), type);
      size_t slash = basePath.rfind('/');
      if (slash != std::string::npos) pathname = basePath.substr(0, slash + 1) + pathname;
    }
    auto r = assign(result.pathname, processValue(pathname, type, [&](std::string_view v) {
                      // A missing or empty protocol is treated like a special one, giving
                      // hierarchical path rules; only a known non-special scheme gets opaque path
                      // encoding.
                      if (!protocol || protocol->empty() || isSpecial(*protocol)) return canonicalizePathname(v);
                      return canonicalizeOpaquePathname(v);
                    }));
    if (!r) return r.error();
  }
  if (init.search) {
    std::string_view stripped = *init.search;
    if (!stripped.empty() && stripped.front() == '?') stripped.remove_prefix(1);
    auto r = assign(result.search, processValue(stripped, type, canonicalizeSearch));
    if (!r) return r.error();
  }
  if (init.hash) {
    std::string_view stripped = *init.hash;
    if (!stripped.empty() && stripped.front() == '#') stripped.remove_prefix(1);
    auto r = assign(result.hash, processValue(stripped, type, canonicalizeHash));
    if (!r) return r.error();
  }
  return result;
}

// Repairs invalid UTF-8 in the fields that are present. Unset fields must stay unset, since
// processInit treats them differently from empty ones.
UrlPatternInit wellFormed(const UrlPatternInit& init) {
  UrlPatternInit out;
  auto copy = [](const std::optional<std::string>& from, std::optional<std::string>& to) {
    if (from) to = toValidUtf8(*from);
  };
  copy(init.protocol, out.protocol);
  copy(init.username, out.username);
  copy(init.password, out.password);
  copy(init.hostname, out.hostname);
  copy(init.port, out.port);
  copy(init.pathname, out.pathname);
  copy(init.search, out.search);
  copy(init.hash, out.hash);
  copy(init.baseUrl, out.baseUrl);
  return out;
}

// Decides by running the compiled protocol expression against each special scheme, so "http{s}?"
// and "*" both qualify, although neither text is itself a scheme.
bool protocolComponentMatchesSpecialScheme(const Component& protocol) {
  for (std::string_view scheme : kSpecialSchemes) {
    if (protocol.regex.matches(scheme)) return true;
  }
  return false;
}

// Builds the eight components from a dictionary in pattern form.
Result<std::shared_ptr<const Compiled>> compile(const UrlPatternInit& init, UrlPatternOptions options) {
  auto processedResult = processInit(init, InitType::Pattern);
  if (!processedResult) return processedResult.error();
  UrlPatternInit& processed = *processedResult;
  for (auto* field : {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
                      &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
    if (!*field) *field = "*";
  }
  // Applies only when the protocol pattern is literally a special scheme: "https" with port "443"
  // gets an empty port, which is how a parsed URL presents its default port. A pattern such as
  // "http{s}?" is not equal to a scheme and keeps its port.
  if (isSpecial(*processed.protocol)) {
    auto def = defaultPort(*processed.protocol);
    if (def && *processed.port == std::to_string(*def)) processed.port = "";
  }

  auto compiled = std::make_shared<Compiled>();
  // Points into the object owned by compiled, which is still mutable here; it becomes const only
  // in the return statement.
  Component* c = compiled->components;
  auto build = [&](ComponentIndex index, const std::string& input, EncodingCallback encode,
                   const Options& opts) -> Result<void> {
    auto component = compileComponent(input, encode, opts);
    if (!component) return component.error();
    c[index] = std::move(*component);
    return {};
  };
  const std::optional<std::string_view> noProtocol;
  // The protocol must be built first, because the hostname and pathname steps below run its
  // expression. Each later step runs only while r holds success, so the first error is the one
  // returned.
  Result<void> r = build(kProtocol, *processed.protocol, canonicalizeProtocol, defaultOptions());
  if (r) r = build(kUsername, *processed.username, canonicalizeUserinfo, defaultOptions());
  if (r) r = build(kPassword, *processed.password, canonicalizeUserinfo, defaultOptions());
  if (r) {
    const std::string& host = *processed.hostname;
    // Recognises an IPv6 pattern by its opening bracket, which may be bare, grouped or escaped:
    // "[::1]", "{[::1]}" or "\[::1\]".
    bool ipv6 = host.size() >= 2 && (host[0] == '[' || ((host[0] == '{' || host[0] == '\\') && host[1] == '['));
    // Non-special URLs keep their (opaque) host as written, so the host
    // pattern of a protocol that can only be non-special is canonicalised
    // the same way.
    std::optional<std::string_view> hostProtocol;
    if (!protocolComponentMatchesSpecialScheme(c[kProtocol])) hostProtocol = "non-special";
    if (ipv6) {
      r = build(kHostname, host, canonicalizeIPv6Hostname, hostnameOptions());
    } else {
      r = build(
          kHostname, host, [&](std::string_view v) { return canonicalizeHostname(v, hostProtocol); },
          hostnameOptions());
    }
  }
  if (r)
    r = build(
        kPort, *processed.port, [&](std::string_view v) { return canonicalizePort(v, noProtocol); }, defaultOptions());
  // Only the pathname, search and hash receive the caller's ignoreCase; the components built above
  // use option sets that do not carry it.
  Options compileOptions = defaultOptions();
  compileOptions.ignoreCase = options.ignoreCase;
  if (r) {
    // A protocol pattern that can match a special scheme, including the default "*", gets
    // segment-aware path options. Otherwise the path is treated as opaque and compiled with the
    // default options.
    if (protocolComponentMatchesSpecialScheme(c[kProtocol])) {
      Options pathOptions = pathnameOptions();
      pathOptions.ignoreCase = options.ignoreCase;
      r = build(kPathname, *processed.pathname, canonicalizePathname, pathOptions);
    } else {
      r = build(kPathname, *processed.pathname, canonicalizeOpaquePathname, compileOptions);
    }
  }
  if (r) r = build(kSearch, *processed.search, canonicalizeSearch, compileOptions);
  if (r) r = build(kHash, *processed.hash, canonicalizeHash, compileOptions);
  if (!r) return r.error();
  return std::shared_ptr<const Compiled>(std::move(compiled));
}

// Pairs names and captures by position: names[0] belongs to the first capture of the expression.
// Taking the smaller size keeps the loop within both vectors.
UrlPatternComponentResult componentResult(const Component& component, std::string input,
                                          std::vector<std::optional<std::string>> groups) {
  UrlPatternComponentResult result;
  size_t count = std::min(groups.size(), component.names.size());
  for (size_t i = 0; i < count; ++i) result.groups.emplace_back(component.names[i], std::move(groups[i]));
  result.input = std::move(input);
  return result;
}

// Works in two passes. The first runs the expressions and stops at the first mismatch; the second
// builds the result only once the whole URL has matched, and can then move the input strings out,
// because the captures are owned copies and not views into them.
std::optional<UrlPatternResult> matchValues(const Compiled& compiled, std::array<std::string, 8> values) {
  std::array<std::vector<std::optional<std::string>>, 8> groups;
  for (int i = 0; i < kComponentCount; ++i) {
    auto exec = compiled.components[i].regex.exec(values[size_t(i)]);
    if (!exec) return std::nullopt;
    groups[size_t(i)] = std::move(*exec);
  }
  UrlPatternResult result;
  // The order must follow ComponentIndex, since values, groups and compiled.components are
  // addressed with the same index.
  UrlPatternComponentResult* out[] = {&result.protocol, &result.username, &result.password, &result.hostname,
                                      &result.port,     &result.pathname, &result.search,   &result.hash};
  for (size_t i = 0; i < 8; ++i) {
    *out[i] = componentResult(compiled.components[i], std::move(values[i]), std::move(groups[i]));
  }
  return result;
}

// Same matching as matchValues without collecting captures, so the two agree on what matches.
bool testValues(const Compiled& compiled, const std::array<std::string, 8>& values) {
  for (int i = 0; i < kComponentCount; ++i) {
    if (!compiled.components[i].regex.matches(values[size_t(i)])) return false;
  }
  return true;
}

std::array<std::string, 8> valuesOf(const Url& url) {
  return {url.scheme,
          url.username,
          url.password,
          url.host.value_or(std::string()),
          url.port ? std::to_string(*url.port) : std::string(),
          url.pathname(),
          url.query.value_or(std::string()),
          url.fragment.value_or(std::string())};
}

// A base that does not parse makes the whole input fail, even when the URL is absolute and would
// not have needed it.
std::optional<Url> parseInput(std::string_view url, std::optional<std::string_view> baseUrl) {
  std::optional<Url> base;
  if (baseUrl) {
    auto parsed = parseUrl(*baseUrl);
    if (!parsed) return std::nullopt;
    base = std::move(*parsed);
  }
  auto parsed = parseUrl(url, base ? &*base : nullptr);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// An invalid component gives nullopt, which test and exec report as no match and not as an error.
// The dereferences rely on URL mode having set the eight fields.
std::optional<std::array<std::string, 8>> valuesOf(const UrlPatternInit& input) {
  auto processed = processInit(wellFormed(input), InitType::Url);
  if (!processed) return std::nullopt;
  return std::array<std::string, 8>{*processed->protocol, *processed->username, *processed->password,
                                    *processed->hostname, *processed->port,     *processed->pathname,
                                    *processed->search,   *processed->hash};
}

}  // namespace

namespace url_pattern_detail {

// Parses the text into parts, then derives both the expression and the normalised pattern string
// from those same parts, so the two cannot describe different patterns. The first failing step
// returns its error and no component is produced.
Result<Component> compileComponent(std::string_view input, const EncodingCallback& encode, const Options& options) {
  auto parts = parsePatternString(input, options, encode);
  if (!parts) return parts.error();
  RegexpAndNames generated = generateRegexpAndNames(*parts, options);
  auto regex = Regex::compile(generated.regexp, options.ignoreCase);
  if (!regex) return regex.error();
  Component component;
  component.patternString = generatePatternString(*parts, options);
  component.regex = std::move(*regex);
  component.names = std::move(generated.names);
  for (const Part& part : *parts) {
    // Only a custom "(...)" part counts; segment and full wildcards have part types of their own.
    if (part.type == PartType::Regexp) component.hasRegExpGroups = true;
  }
  return component;
}

}  // namespace url_pattern_detail

// ---- UrlPattern ---------------------------------------------------------------

const std::optional<std::string>* UrlPatternComponentResult::group(std::string_view name) const {
  // The pointer refers to an element of groups and is valid only while that vector is unchanged. A
  // null pointer means there is no such name, while a pointer to nullopt means the group exists
  // but took no part.
  for (const auto& [key, value] : groups) {
    if (key == name) return &value;
  }
  return nullptr;
}

Result<UrlPattern> UrlPattern::parse(std::string_view pattern, std::optional<std::string_view> baseUrl,
                                     UrlPatternOptions options) {
  std::string input = toValidUtf8(pattern);
  // How the rest of the string splits depends on whether the protocol can be special, so the
  // parser calls back to have the protocol compiled early. That component is used for the answer
  // only; compile builds the protocol again.
  auto init = parseConstructorString(input, [](std::string_view protocolPattern) -> Result<bool> {
    auto component = compileComponent(protocolPattern, canonicalizeProtocol, defaultOptions());
    if (!component) return component.error();
    return protocolComponentMatchesSpecialScheme(*component);
  });
  if (!init) return init.error();
  // Without a base nothing could supply the protocol, and compile would silently widen it to "*".
  if (!baseUrl && !init->protocol) return invalid("a relative pattern needs a base URL");
  // Added after the string has been parsed, so that processInit fills in only what the string left
  // out.
  if (baseUrl) init->baseUrl = toValidUtf8(*baseUrl);
  auto compiled = compile(*init, options);
  if (!compiled) return compiled.error();
  return UrlPattern(std::move(*compiled));
}

// Unlike parse, a missing protocol is accepted here without a base URL and becomes "*".
Result<UrlPattern> UrlPattern::fromInit(const UrlPatternInit& init, UrlPatternOptions options) {
  auto compiled = compile(wellFormed(init), options);
  if (!compiled) return compiled.error();
  return UrlPattern(std::move(*compiled));
}

bool UrlPattern::test(std::string_view url, std::optional<std::string_view> baseUrl) const {
  auto parsed = parseInput(url, baseUrl);
  return parsed && testValues(*compiled_, valuesOf(*parsed));
}

bool UrlPattern::test(const Url& url) const { return testValues(*compiled_, valuesOf(url)); }

bool UrlPattern::test(const UrlPatternInit& input) const {
  auto values = valuesOf(input);
  return values && testValues(*compiled_, *values);
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view url, std::optional<std::string_view> baseUrl) const {
  auto parsed = parseInput(url, baseUrl);
  if (!parsed) return std::nullopt;
  return matchValues(*compiled_, valuesOf(*parsed));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  return matchValues(*compiled_, valuesOf(url));
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  auto values = valuesOf(input);
  if (!values) return std::nullopt;
  return matchValues(*compiled_, std::move(*values));
}

// The accessors return references into the shared compiled data, which stay valid as long as some
// copy of this pattern is alive.
const std::string& UrlPattern::protocol() const { return compiled_->components[kProtocol].patternString; }
const std::string& UrlPattern::username() const { return compiled_->components[kUsername].patternString; }
const std::string& UrlPattern::password() const { return compiled_->components[kPassword].patternString; }
const std::string& UrlPattern::hostname() const { return compiled_->components[kHostname].patternString; }
const std::string& UrlPattern::port() const { return compiled_->components[kPort].patternString; }
const std::string& UrlPattern::pathname() const { return compiled_->components[kPathname].patternString; }
const std::string& UrlPattern::search() const { return compiled_->components[kSearch].patternString; }
const std::string& UrlPattern::hash() const { return compiled_->components[kHash].patternString; }

bool UrlPattern::hasRegExpGroups() const {
  for (const Component& component : compiled_->components) {
    if (component.hasRegExpGroups) return true;
  }
  return false;
}

}  // namespace ph::web
