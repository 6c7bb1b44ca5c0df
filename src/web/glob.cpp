#include "web/glob.h"

#include <cstdint>

#include "web/utf8.h"

namespace ph::web {
namespace {

// Bytes outside valid UTF-8 become values above the Unicode range, so that
// they only ever equal the same byte.
constexpr char32_t kRawByteBase = 0x110000;

// Decodes UTF-8 into code points; each byte of an invalid sequence becomes
// kRawByteBase + byte.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (utf8SequenceLength(s, i) != 0) {
      out.push_back(decodeUtf8At(s, i, i));
    } else {
      out.push_back(kRawByteBase + static_cast<uint8_t>(s[i]));
      ++i;
    }
  }
  return out;
}

GlobPattern::Token tokenOf(GlobPattern::Token::Kind kind) {
  GlobPattern::Token t;
  t.kind = kind;
  return t;
}

bool tokenMatches(const GlobPattern::Token& t, char32_t c) {
  switch (t.kind) {
    case GlobPattern::Token::Kind::Literal:
      return t.ch == c;
    case GlobPattern::Token::Kind::AnyOne:
      return true;
    case GlobPattern::Token::Kind::Set: {
      bool in = false;
      for (const auto& r : t.ranges) {
        if (c >= r.first && c <= r.last) {
          in = true;
          break;
        }
      }
      return in != t.negated;
    }
    case GlobPattern::Token::Kind::AnyRun:
      break;
  }
  return false;
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern g;
  g.source_ = std::string(pattern);
  const std::vector<char32_t> p = decode(pattern);
  size_t i = 0;
  while (i < p.size()) {
    const char32_t c = p[i];
    if (c == U'*') {
      // Consecutive stars are one.
      if (g.tokens_.empty() || g.tokens_.back().kind != Token::Kind::AnyRun) {
        g.tokens_.push_back(tokenOf(Token::Kind::AnyRun));
      }
      ++i;
    } else if (c == U'?') {
      g.tokens_.push_back(tokenOf(Token::Kind::AnyOne));
      ++i;
    } else if (c == U'[') {
      Token t = tokenOf(Token::Kind::Set);
      size_t j = i + 1;
      if (j < p.size() && p[j] == U'!') {
        t.negated = true;
        ++j;
      }
      const size_t first = j;
      bool closed = false;
      while (j < p.size()) {
        if (p[j] == U']' && j != first) {
          closed = true;
          break;
        }
        // "x-y" is a range unless the "-" is the last member.
        if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
          t.ranges.push_back({p[j], p[j + 2]});
          j += 3;
        } else {
          t.ranges.push_back({p[j], p[j]});
          ++j;
        }
      }
      if (!closed) {
        return fail("invalid glob pattern \"" + g.source_ + "\": unclosed [");
      }
      g.tokens_.push_back(std::move(t));
      i = j + 1;
    } else {
      Token t = tokenOf(Token::Kind::Literal);
      t.ch = c;
      g.tokens_.push_back(std::move(t));
      ++i;
    }
  }
  return g;
}

bool GlobPattern::matches(std::string_view text) const {
  const std::vector<char32_t> s = decode(text);
  const size_t n = tokens_.size();
  size_t pi = 0, si = 0;
  // Where to resume after the last "*": the token after it and the text
  // position it currently stops at. Only the last star needs remembering:
  // letting an earlier star take more text can never help once a later star
  // has matched, so the search stays linear in the text per pattern token.
  size_t starP = SIZE_MAX, starS = 0;
  while (si < s.size()) {
    if (pi < n && tokens_[pi].kind == Token::Kind::AnyRun) {
      starP = ++pi;
      starS = si;
    } else if (pi < n && tokenMatches(tokens_[pi], s[si])) {
      ++pi;
      ++si;
    } else if (starP != SIZE_MAX) {
      pi = starP;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < n && tokens_[pi].kind == Token::Kind::AnyRun) ++pi;
  return pi == n;
}

bool globMatches(std::string_view pattern, std::string_view text) {
  auto g = GlobPattern::compile(pattern);
  return g.ok() && g->matches(text);
}

}  // namespace ph::web
