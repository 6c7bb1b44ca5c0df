// The basic URL parser (a state machine over the input's bytes), the URL
// serialiser, origins and the API getters/setters.
//
// The parser works on valid UTF-8 bytes: every state decision is about ASCII
// code points, and every byte of a non-ASCII code point is in every
// percent-encode set, so encoding byte by byte equals encoding code points.
// The parser never recurses and does constant work per input byte (the only
// rewinds, in the scheme and authority states, happen at most once per URL).
#include <string>
#include <utility>

#include "web/url/url.h"
#include "web/url/url_internal.h"

namespace ph::web {
namespace {

using namespace url_internal;
using State = UrlParserState;

// Lies outside 0 to 255, the range of a byte read as unsigned char, so no input byte can be
// mistaken for the end.
constexpr int kEof = -1;

bool isWindowsDriveLetter(std::string_view s) {
  return s.size() == 2 && isAsciiAlpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool isNormalizedWindowsDriveLetter(std::string_view s) { return s.size() == 2 && isAsciiAlpha(s[0]) && s[1] == ':'; }

// The drive letter must be the whole text or be followed by a delimiter: "C:/x" and "C|?q" match,
// while "C:x" does not.
bool startsWithWindowsDriveLetter(std::string_view s) {
  if (s.size() < 2 || !isWindowsDriveLetter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool equalsIgnoreCase(std::string_view a, std::string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != lowerB[i]) return false;
  }
  return true;
}

bool isSingleDotSegment(std::string_view s) { return s == "." || equalsIgnoreCase(s, "%2e"); }

// Encoded dots count as dots, because the Path state keeps "%2E" as written in its buffer:
// "/a/%2E%2e/b" gives "/b", just as "/a/../b" does.
bool isDoubleDotSegment(std::string_view s) {
  return s == ".." || equalsIgnoreCase(s, ".%2e") || equalsIgnoreCase(s, "%2e.") || equalsIgnoreCase(s, "%2e%2e");
}

bool includesCredentials(const Url& url) { return !url.username.empty() || !url.password.empty(); }

bool cannotHaveUsernamePasswordPort(const Url& url) { return !url.host || url.host->empty() || url.scheme == "file"; }

// Drops the last segment and does nothing on an empty path. The lone drive letter of a file URL
// stays: ["C:", "a"] becomes ["C:"], which then shrinks no further.
void shortenPath(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && isNormalizedWindowsDriveLetter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// Strips leading/trailing C0 controls and spaces (only for a fresh URL),
// removes ASCII tab/newline and repairs invalid UTF-8.
std::string prepareInput(std::string_view input, bool trim) {
  // The casts matter where char is signed: a byte such as 0xC3 would be negative, pass the test
  // and be cut off. Setters pass false, so spaces around their values reach the parser.
  if (trim) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  }
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  // Checked after the removal, because taking out a tab changes which bytes stand next to each
  // other, and the parser needs its final input to be valid.
  if (!isValidUtf8(out)) out = toValidUtf8(out);
  return out;
}

// Unchanged occurs only under a state override, when a value is declined without an error text.
// Failure comes with a message in error_.
enum class Outcome { Ok, Unchanged, Failure };

// One run of the state machine, writing straight into the caller's Url. It holds a view, a
// reference and a pointer, so the input text, the Url and the base must outlive it. An override
// starts it in that state on an existing Url; without one it begins at the scheme and expects a
// fresh Url.
class Parser {
 public:
  Parser(std::string_view input, Url& url, const Url* base, std::optional<State> stateOverride)
      : in_(input), url_(url), base_(base), override_(stateOverride) {}

  Outcome run();
  const std::string& error() const { return error_; }

 private:
  Outcome failWith(std::string_view what) {
    error_ = "invalid URL: " + std::string(what);
    return Outcome::Failure;
  }
  void setScheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = isSpecialScheme(url_.scheme);
  }
  void copyAuthorityFrom(const Url& from) {
    url_.username = from.username;
    url_.password = from.password;
    url_.host = from.host;
    url_.hostKind = from.hostKind;
    url_.port = from.port;
  }
  void setHost(UrlHost host) {
    url_.host = std::move(host.serialized);
    url_.hostKind = host.kind;
  }

  std::string_view in_;
  Url& url_;
  const Url* base_;
  std::optional<State> override_;
  bool special_ = false;
  std::string error_;
};

// A turn reads the byte at `p`, or kEof at the end, lets the current state act on it and steps
// forward. A state passes the byte on to its successor by lowering `p`, which the step then
// undoes. This also works at the end of the input, so the next state still sees kEof and can
// finish its part. `buffer` gathers the part being read and is emptied when that part is stored.
Outcome Parser::run() {
  const std::string_view in = in_;
  const ptrdiff_t n = static_cast<ptrdiff_t>(in.size());
  special_ = isSpecialScheme(url_.scheme);
  State state = override_ ? *override_ : State::SchemeStart;
  std::string buffer;
  bool atSignSeen = false, insideBrackets = false, passwordTokenSeen = false;
  ptrdiff_t p = 0;
  auto remainingStartsWith = [&](char ch) { return p + 1 < n && in[p + 1] == ch; };
  auto fromPointer = [&]() { return p < n ? in.substr(static_cast<size_t>(p)) : std::string_view{}; };

  for (;;) {
    const int c = p < n ? static_cast<unsigned char>(in[p]) : kEof;
    switch (state) {
      case State::SchemeStart:
        if (isAsciiAlpha(c)) {
          buffer += asciiLower(static_cast<char>(c));
          state = State::Scheme;
        } else if (!override_) {
          state = State::NoScheme;
          --p;
        } else {
          return failWith("invalid scheme");
        }
        break;

      case State::Scheme:
        if (isAsciiAlnum(c) || c == '+' || c == '-' || c == '.') {
          buffer += asciiLower(static_cast<char>(c));
        } else if (c == ':') {
          if (override_) {
            // A setter cannot move a URL between special and non-special schemes, so changing
            // "http" to "foo" is declined.
            if (special_ != isSpecialScheme(buffer)) return Outcome::Unchanged;
            if ((includesCredentials(url_) || url_.port) && buffer == "file") return Outcome::Unchanged;
            // A file URL may have an empty host, which the other special schemes refuse, so such a
            // URL keeps its scheme.
            if (url_.scheme == "file" && url_.host && url_.host->empty()) return Outcome::Unchanged;
          }
          setScheme(std::move(buffer));
          buffer.clear();
          if (override_) {
            if (url_.port && url_.port == defaultPort(url_.scheme)) url_.port.reset();
            return Outcome::Ok;
          }
          if (url_.scheme == "file") {
            state = State::File;
          } else if (special_ && base_ && base_->scheme == url_.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special_) {
            state = State::SpecialAuthoritySlashes;
          } else if (remainingStartsWith('/')) {
            state = State::PathOrAuthority;
            ++p;
          } else {
            url_.opaquePath = std::string();
            state = State::OpaquePath;
          }
        } else if (!override_) {
          // The text was not a scheme after all: in "a/b" the slash shows it, and the collected
          // "a" must be dropped before it is read again.
          buffer.clear();
          state = State::NoScheme;
          p = -1;  // start over from the first code point
        } else {
          return failWith("invalid scheme");
        }
        break;

      case State::NoScheme:
        // An opaque path has no segments to resolve against, so such a base can serve only a
        // reference that starts with "#".
        if (!base_ || (base_->hasOpaquePath() && c != '#')) return failWith("missing scheme");
        if (base_->hasOpaquePath() && c == '#') {
          setScheme(base_->scheme);
          url_.path.clear();
          url_.opaquePath = base_->opaquePath;
          url_.query = base_->query;
          url_.fragment = std::string();
          state = State::Fragment;
        } else if (base_->scheme != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && remainingStartsWith('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        setScheme(base_->scheme);
        if (c == '/' || (special_ && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          // The fragment is not copied, so an empty reference yields the base without it. "?q"
          // replaces the query, "#f" keeps it, and other text drops both the query and the last
          // segment: "c" against "/a/b?x" gives "/a/c".
          copyAuthorityFrom(*base_);
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            shortenPath(url_);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (special_ && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          copyAuthorityFrom(*base_);
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && remainingStartsWith('/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // Another "@" shows that the previous one belonged to the credentials, so it is put back
          // encoded: "a@b@h" gives the username "a%40b" and the host "h".
          if (atSignSeen) buffer.insert(0, "%40");
          atSignSeen = true;
          for (char b : buffer) {
            // The first colon splits username from password and is dropped. Later ones are
            // encoded, so "u:p:q@h" gives the password "p%3Aq".
            if (b == ':' && !passwordTokenSeen) {
              passwordTokenSeen = true;
              continue;
            }
            appendEncoded(passwordTokenSeen ? url_.password : url_.username, static_cast<unsigned char>(b),
                          PercentEncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
          if (atSignSeen && buffer.empty()) return failWith("missing host");
          p -= static_cast<ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Host:
      case State::Hostname:
        if (override_ && url_.scheme == "file") {
          --p;
          state = State::FileHost;
        } else if (c == ':' && !insideBrackets) {
          if (buffer.empty()) return failWith("missing host");
          if (override_ && *override_ == State::Hostname) return failWith("invalid host (port not allowed)");
          auto host = parseHost(buffer, !special_);
          if (!host) {
            error_ = host.error().message;
            return Outcome::Failure;
          }
          setHost(std::move(host).value());
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
          --p;
          if (special_ && buffer.empty()) return failWith("missing host");
          // Special URLs have already failed on an empty host. For the others, the host cannot be
          // emptied while credentials or a port still depend on it.
          if (override_ && buffer.empty() && (includesCredentials(url_) || url_.port)) {
            return Outcome::Unchanged;
          }
          auto host = parseHost(buffer, !special_);
          if (!host) {
            error_ = host.error().message;
            return Outcome::Failure;
          }
          setHost(std::move(host).value());
          buffer.clear();
          state = State::PathStart;
          if (override_) return Outcome::Ok;
        } else {
          if (c == '[') insideBrackets = true;
          if (c == ']') insideBrackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::Port:
        if (isAsciiDigit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\') || override_) {
          // Under an override a non-digit also ends the number, so setting the port to "8080abc"
          // gives 8080, while "abc" has no digits and fails.
          if (!buffer.empty()) {
            uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<uint32_t>(d - '0');
              // Checked after each digit, so the value is at most 655359 when refused and cannot
              // wrap, however long the text is. Leading zeros do no harm: "00080" is 80.
              if (port > 65535) return failWith("port out of range");
            }
            const auto dflt = defaultPort(url_.scheme);
            if (dflt && *dflt == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<uint16_t>(port);
            }
            buffer.clear();
            if (override_) return Outcome::Ok;
          }
          if (override_) return failWith("invalid port");
          state = State::PathStart;
          --p;
        } else {
          return failWith("invalid port");
        }
        break;

      case State::File:
        setScheme("file");
        url_.host = std::string();
        url_.hostKind = HostKind::Empty;
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          url_.hostKind = base_->hostKind;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            if (!startsWithWindowsDriveLetter(fromPointer())) {
              shortenPath(url_);
            } else {
              url_.path.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            url_.hostKind = base_->hostKind;
            if (!startsWithWindowsDriveLetter(fromPointer()) && !base_->path.empty() &&
                isNormalizedWindowsDriveLetter(base_->path[0])) {
              url_.path.push_back(base_->path[0]);
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (!override_ && isWindowsDriveLetter(buffer)) {
            // The buffer is kept and becomes the first path segment.
            state = State::Path;
          } else if (buffer.empty()) {
            url_.host = std::string();
            url_.hostKind = HostKind::Empty;
            if (override_) return Outcome::Ok;
            state = State::PathStart;
          } else {
            auto host = parseHost(buffer, !special_);
            if (!host) {
              error_ = host.error().message;
              return Outcome::Failure;
            }
            if (host->serialized == "localhost") *host = UrlHost{std::string(), HostKind::Empty};
            setHost(std::move(host).value());
            if (override_) return Outcome::Ok;
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:
        if (special_) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (!override_ && c == '?') {
          url_.query = std::string();
          state = State::Query;
        } else if (!override_ && c == '#') {
          url_.fragment = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        } else if (override_ && !url_.host) {
          url_.path.emplace_back();
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (special_ && c == '\\');
        // Under an override "?" and "#" are path text and get encoded, so setPathname("a?b") gives
        // "/a%3Fb".
        if (c == kEof || slash || (!override_ && (c == '?' || c == '#'))) {
          if (isDoubleDotSegment(buffer)) {
            shortenPath(url_);
            // A dot segment at the end still leaves a trailing slash: for "/a/b/.." the path
            // shrinks to ["a"] and gains an empty segment, giving "/a/". When a slash follows, the
            // next segment takes that place.
            if (!slash) url_.path.emplace_back();
          } else if (isSingleDotSegment(buffer)) {
            if (!slash) url_.path.emplace_back();
          } else {
            // Turning "C|" into "C:" lets shortenPath() recognise the drive letter later and keep
            // it.
            if (url_.scheme == "file" && url_.path.empty() && isWindowsDriveLetter(buffer)) buffer[1] = ':';
            url_.path.push_back(std::move(buffer));
          }
          // The push may have moved the text out, which leaves the buffer's content unspecified
          // until it is cleared.
          buffer.clear();
          if (c == '?') {
            url_.query = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state = State::Fragment;
          }
        } else {
          appendEncoded(buffer, static_cast<unsigned char>(c), PercentEncodeSet::Path);
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url_.query = std::string();
          state = State::Query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state = State::Fragment;
        } else if (c == ' ' && (remainingStartsWith('?') || remainingStartsWith('#'))) {
          // Encoded so that href still ends in this space when the query or
          // fragment is removed later (a trailing space would be trimmed).
          *url_.opaquePath += "%20";
        } else if (c != kEof) {
          appendEncoded(*url_.opaquePath, static_cast<unsigned char>(c), PercentEncodeSet::C0Control);
        }
        break;

      case State::Query:
        if ((!override_ && c == '#') || c == kEof) {
          appendEncoded(*url_.query, buffer, special_ ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
          buffer.clear();
          if (c == '#') {
            url_.fragment = std::string();
            state = State::Fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Fragment:
        if (c != kEof) appendEncoded(*url_.fragment, static_cast<unsigned char>(c), PercentEncodeSet::Fragment);
        break;
    }
    // Leaves the loop only after a state has handled kEof; stopping earlier would lose a last
    // segment or query still held in `buffer`.
    if (p >= n) break;
    ++p;
  }
  return Outcome::Ok;
}

Outcome runOverride(std::string_view value, Url& url, State state, std::string* error = nullptr) {
  // The states append through these optionals, so they must hold a value before the run starts.
  if (state == State::Query && !url.query) url.query = std::string();
  if (state == State::Fragment && !url.fragment) url.fragment = std::string();
  if (state == State::OpaquePath && !url.opaquePath) url.opaquePath = std::string();
  // Kept in a local because Parser holds a view of the text.
  const std::string input = prepareInput(value, false);
  Parser parser(input, url, nullptr, state);
  const Outcome outcome = parser.run();
  if (error && outcome == Outcome::Failure) *error = parser.error();
  return outcome;
}

}  // namespace

std::optional<uint16_t> defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool isSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

Result<Url> parseUrl(std::string_view input, const Url* base) {
  const std::string prepared = prepareInput(input, true);
  Url url;
  Parser parser(prepared, url, base, std::nullopt);
  if (parser.run() == Outcome::Failure) return fail(parser.error());
  return url;
}

// Unchanged counts as success here, whereas the setters test for Ok and report it as false.
Result<void> runUrlParser(std::string_view input, Url& url, UrlParserState state) {
  std::string error;
  if (runOverride(input, url, state, &error) == Outcome::Failure) return fail(error);
  return {};
}

bool Url::isSpecial() const { return isSpecialScheme(scheme); }

std::string Url::href(bool excludeFragment) const {
  std::string out;
  out.reserve(scheme.size() + (host ? host->size() : 0) + 16);
  out += scheme;
  out += ':';
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  }
  // Without a host, a path starting with an empty segment would print as "//" and be read back as
  // an authority. For scheme "a" and path ["", "x"] this gives "a:/.//x", and parsing drops the
  // "." segment again.
  if (!host && !opaquePath && path.size() > 1 && path[0].empty()) out += "/.";
  out += pathname();
  if (query) {
    out += '?';
    out += *query;
  }
  if (!excludeFragment && fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parseUrl(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https" || inner->scheme == "file")) {
      return inner->origin();
    }
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or("");
    if (port) out += ":" + std::to_string(*port);
    return out;
  }
  return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::hostname() const { return host.value_or(""); }

std::string Url::hostWithPort() const {
  if (!host) return "";
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::portString() const { return port ? std::to_string(*port) : ""; }

std::string Url::pathname() const {
  if (opaquePath) return *opaquePath;
  std::string out;
  size_t size = 0;
  for (const auto& segment : path) size += segment.size() + 1;
  out.reserve(size);
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

// A present but empty query gives "" like an absent one, although href() still writes its "?".
std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

bool Url::setProtocol(std::string_view value) {
  std::string input(value);
  // The Scheme state finishes at a colon, so one is supplied. If `value` has its own, the text
  // after it is ignored: "https:x" sets "https".
  input += ':';
  return runOverride(input, *this, State::SchemeStart) == Outcome::Ok;
}

bool Url::setUsername(std::string_view value) {
  if (cannotHaveUsernamePasswordPort(*this)) return false;
  username = percentEncode(value, PercentEncodeSet::Userinfo);
  return true;
}

bool Url::setPassword(std::string_view value) {
  if (cannotHaveUsernamePasswordPort(*this)) return false;
  password = percentEncode(value, PercentEncodeSet::Userinfo);
  return true;
}

bool Url::setHost(std::string_view value) {
  if (hasOpaquePath()) return false;
  return runOverride(value, *this, State::Host) == Outcome::Ok;
}

bool Url::setHostname(std::string_view value) {
  if (hasOpaquePath()) return false;
  return runOverride(value, *this, State::Hostname) == Outcome::Ok;
}

bool Url::setPort(std::string_view value) {
  if (cannotHaveUsernamePasswordPort(*this)) return false;
  // An empty value removes the port. It is handled here because the Port state fails when it finds
  // no digits.
  if (value.empty()) {
    port.reset();
    return true;
  }
  return runOverride(value, *this, State::Port) == Outcome::Ok;
}

bool Url::setPathname(std::string_view value) {
  if (hasOpaquePath()) return false;
  // The path states add to the existing segments, so the old ones must go first.
  path.clear();
  return runOverride(value, *this, State::PathStart) == Outcome::Ok;
}

void Url::setSearch(std::string_view value) {
  if (value.empty()) {
    query.reset();
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  query = std::string();
  runOverride(value, *this, State::Query);
}

void Url::setHash(std::string_view value) {
  if (value.empty()) {
    fragment.reset();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  // The Fragment state appends, so the old text would otherwise stay in front of the new.
  fragment = std::string();
  runOverride(value, *this, State::Fragment);
}

}  // namespace ph::web
