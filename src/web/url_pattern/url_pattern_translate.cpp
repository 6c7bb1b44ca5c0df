// ECMAScript regular expressions of UrlPattern (the syntax of the "v" flag),
// as written in patterns and generated from them, translated to PCRE2.
//
// The translation keeps ECMAScript meaning where the two dialects differ:
// "." excludes only the four ECMAScript line terminators, "$" is the end of
// the subject, \d \w \b are ASCII-only, \s is the ECMAScript white-space set,
// "[^]" is any character and "[]" nothing. Syntax that ECMAScript rejects in
// this mode (lone braces, "a**", unknown escapes...) is rejected, and so is
// PCRE2-only syntax, so a pattern never means something else here than in a
// browser. Classes use the "v" flag's class set syntax (nested classes,
// "--", "&&", "\q{...}"), translated into lookaheads (see below).
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "web/ascii.h"
#include "web/url_pattern/url_pattern_internal.h"
#include "web/utf8.h"

namespace ph::web::url_pattern_detail {

namespace {

constexpr const char* kWordClassItems = "A-Za-z0-9_";
constexpr const char* kDigitClassItems = "0-9";
// ECMAScript WhiteSpace and LineTerminator.
constexpr const char* kSpaceClassItems =
    "\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}\\x{FEFF}";
constexpr const char* kDot = "[^\\x{A}\\x{D}\\x{2028}\\x{2029}]";
constexpr const char* kAnyChar = "[\\x{0}-\\x{10FFFF}]";
constexpr const char* kNoChar = "[^\\x{0}-\\x{10FFFF}]";
constexpr const char* kWordBoundary = "(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";
constexpr const char* kNotWordBoundary = "(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))";

std::string hexEscape(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(cp));
  return buf;
}

// ECMAScript refuses an iteration of a quantified group that matches the
// empty string once the minimum count is reached, so /(a*)?b/ leaves the
// group undefined on "b" where PCRE2 captures "". Such a group marks where
// each iteration starts with an empty capture, and a callout on leaving
// fails the iteration when the position is unchanged: (?:()(a*)(?C{1}))?
// (url_pattern_regex.cpp answers the callout). Only groups with a minimum of
// zero that capture, or hold a capture, need it: without captures, refusing
// an empty iteration changes no result.
struct GroupPlan {
  std::vector<bool> emptyCheck;       // per "(" in source order
  std::vector<uint32_t> pcreNumbers;  // the PCRE2 number of each ECMAScript capture
};

bool minimumZeroQuantifierAt(std::string_view s, size_t i) {
  if (i >= s.size()) return false;
  if (s[i] == '?' || s[i] == '*') return true;
  if (s[i] != '{') return false;
  size_t j = i + 1;
  bool digits = false;
  while (j < s.size() && s[j] == '0') {
    ++j;
    digits = true;
  }
  return digits && j < s.size() && (s[j] == '}' || s[j] == ',');
}

// A light pre-pass over the source (escapes and classes skipped, parentheses
// paired); the translator itself reports any syntax error.
GroupPlan planGroups(std::string_view s) {
  struct Open {
    size_t index;
    bool capturing;
    bool holdsCapture;
  };
  GroupPlan plan;
  std::vector<bool> capturing;
  std::vector<Open> open;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '[') {
      int depth = 0;
      for (; i < s.size(); ++i) {
        if (s[i] == '\\') {
          ++i;
        } else if (s[i] == '[') {
          ++depth;
        } else if (s[i] == ']' && --depth == 0) {
          break;
        }
      }
      ++i;
    } else if (c == '(') {
      const std::string_view after = s.substr(i + 1, 3);
      const bool named = after.substr(0, 2) == "?<" && after != "?<=" && after != "?<!";
      capturing.push_back(after.empty() || after[0] != '?' || named);
      open.push_back(Open{plan.emptyCheck.size(), capturing.back(), false});
      plan.emptyCheck.push_back(false);
      ++i;
    } else if (c == ')' && !open.empty()) {
      const Open group = open.back();
      open.pop_back();
      const bool captures = group.capturing || group.holdsCapture;
      if (captures && !open.empty()) open.back().holdsCapture = true;
      plan.emptyCheck[group.index] = captures && minimumZeroQuantifierAt(s, i + 1);
      ++i;
    } else {
      ++i;
    }
  }
  uint32_t number = 0;
  for (size_t k = 0; k < capturing.size(); ++k) {
    if (plan.emptyCheck[k]) ++number;
    if (capturing[k]) plan.pcreNumbers.push_back(++number);
  }
  return plan;
}

class Translator {
 public:
  Translator(std::string_view source, bool ignoreCase)
      : src_(source), ignoreCase_(ignoreCase), plan_(planGroups(source)) {}

  Result<TranslatedRegexp> run() {
    while (pos_ < src_.size()) {
      if (!step()) return fail("invalid URL pattern: regular expression " + message_);
    }
    if (!groups_.empty()) return fail("invalid URL pattern: regular expression has an unclosed group");
    return TranslatedRegexp{std::move(out_), std::move(plan_.pcreNumbers)};
  }

 private:
  enum class GroupKind { Capturing, NonCapturing, Lookahead, Lookbehind };
  struct OpenGroup {
    GroupKind kind;
    uint32_t startGroup;  // the PCRE2 group marking where an iteration starts, or 0
  };

  bool error(std::string message) {
    message_ = std::move(message);
    return false;
  }

  char32_t peek(size_t offset = 0) const {
    size_t i = pos_;
    char32_t cp = 0;
    for (size_t k = 0; k <= offset; ++k) {
      if (i >= src_.size()) return 0xFFFFFFFF;
      size_t next;
      cp = decodeUtf8At(src_, i, next);
      i = next;
    }
    return cp;
  }
  char32_t take() {
    size_t next;
    char32_t cp = decodeUtf8At(src_, pos_, next);
    pos_ = next;
    return cp;
  }
  bool atEnd() const { return pos_ >= src_.size(); }
  bool startsWith(std::string_view s) const { return src_.substr(pos_, s.size()) == s; }

  bool step() {
    char32_t c = take();
    switch (c) {
      case '(':
        return openGroup();
      case ')': {
        if (groups_.empty()) return error("has an unmatched \")\"");
        const OpenGroup group = groups_.back();
        groups_.pop_back();
        out_ += ')';
        if (group.startGroup != 0) out_ += "(?C{" + std::to_string(group.startGroup) + "}))";
        quantifiable_ = group.kind == GroupKind::Capturing || group.kind == GroupKind::NonCapturing;
        return true;
      }
      case '|':
        out_ += '|';
        quantifiable_ = false;
        return true;
      case '*':
      case '+':
      case '?':
        if (!quantifiable_) return error("has nothing to repeat");
        out_ += char(c);
        return lazySuffix();
      case '{': {
        size_t save = pos_;
        std::string quantifier;
        if (!parseBraceQuantifier(quantifier)) {
          pos_ = save;
          return error("has a lone \"{\"");
        }
        if (!quantifiable_) return error("has nothing to repeat");
        out_ += quantifier;
        return lazySuffix();
      }
      case '}':
        return error("has a lone \"}\"");
      case ']':
        return error("has a lone \"]\"");
      case '^':
        out_ += '^';
        quantifiable_ = false;
        return true;
      case '$':
        out_ += "\\z";
        quantifiable_ = false;
        return true;
      case '.':
        out_ += kDot;
        quantifiable_ = true;
        return true;
      case '[':
        return characterClass();
      case '\\':
        return atomEscape();
      default:
        out_ += literal(c);
        quantifiable_ = true;
        return true;
    }
  }

  bool lazySuffix() {
    if (!atEnd() && peek() == '?') {
      take();
      out_ += '?';
    }
    quantifiable_ = false;
    return true;
  }

  // After "{": digits, optionally "," and digits, then "}".
  bool parseBraceQuantifier(std::string& out) {
    auto digits = [&](std::string& into) {
      while (!atEnd() && isAsciiDigit(peek())) into += char(take());
      return !into.empty();
    };
    std::string min, max;
    if (!digits(min)) return false;
    bool comma = false;
    if (!atEnd() && peek() == ',') {
      take();
      comma = true;
      digits(max);
    }
    if (atEnd() || peek() != '}') return false;
    take();
    auto value = [](const std::string& s) {
      // Values above PCRE2's own limit are rejected by the compiler; keep
      // the comparison below from overflowing.
      return s.size() > 9 ? 1'000'000'000ULL : std::stoull(s);
    };
    if (!max.empty() && value(max) < value(min)) {
      message_ = "has a quantifier range out of order";
      return false;
    }
    out = "{" + min + (comma ? "," + max : "") + "}";
    return true;
  }

  bool openGroup() {
    const size_t index = parens_++;
    uint32_t startGroup = 0;
    if (index < plan_.emptyCheck.size() && plan_.emptyCheck[index]) {
      out_ += "(?:()";
      startGroup = ++pcreGroups_;
    }
    GroupKind kind;
    if (atEnd() || peek() != '?') {
      kind = GroupKind::Capturing;
      out_ += '(';
    } else {
      take();  // '?'
      if (startsWith(":")) {
        take();
        kind = GroupKind::NonCapturing;
        out_ += "(?:";
      } else if (startsWith("=") || startsWith("!")) {
        out_ += "(?";
        out_ += char(take());
        kind = GroupKind::Lookahead;
      } else if (startsWith("<=") || startsWith("<!")) {
        out_ += "(?<";
        take();
        out_ += char(take());
        kind = GroupKind::Lookbehind;
      } else if (startsWith("<")) {
        take();
        std::string name;
        if (!groupName(name)) return false;
        out_ += "(?<" + name + ">";
        kind = GroupKind::Capturing;
      } else {
        return error("has an unsupported group \"(?\"");
      }
    }
    if (kind == GroupKind::Capturing) ++pcreGroups_;
    groups_.push_back(OpenGroup{kind, startGroup});
    quantifiable_ = false;
    return true;
  }

  // After "<": an identifier and ">". PCRE2 names are ASCII word characters.
  bool groupName(std::string& name) {
    while (!atEnd() && peek() != '>') {
      char32_t c = take();
      bool ok = c == '_' || c == '$' || isAsciiAlpha(c) || (isAsciiDigit(c) && !name.empty());
      if (!ok || c == '$') return error("has an unsupported group name");
      name += char(c);
    }
    if (atEnd() || name.empty()) return error("has an unterminated group name");
    take();  // '>'
    return true;
  }

  static std::string literal(char32_t c) {
    if (c < 0x80 && !isAsciiAlpha(c) && !isAsciiDigit(c)) return hexEscape(c);
    std::string out;
    appendUtf8(out, c);
    return out;
  }

  // Reads the code point of a character escape after "\" (t n v f r 0 c x u
  // and escaped syntax characters), for use in and out of classes.
  // Returns false with message_ set, or sets `cp`.
  bool characterEscape(char32_t c, char32_t& cp, bool inClass) {
    switch (c) {
      case 't':
        cp = 0x9;
        return true;
      case 'n':
        cp = 0xA;
        return true;
      case 'v':
        cp = 0xB;
        return true;
      case 'f':
        cp = 0xC;
        return true;
      case 'r':
        cp = 0xD;
        return true;
      case '0':
        if (!atEnd() && isAsciiDigit(peek())) return error("has an invalid escape \"\\0\" followed by a digit");
        cp = 0;
        return true;
      case 'c': {
        if (atEnd() || !isAsciiAlpha(peek())) return error("has an invalid \"\\c\" escape");
        cp = take() % 32;
        return true;
      }
      case 'x': {
        if (!isAsciiHexDigit(peek(0)) || !isAsciiHexDigit(peek(1))) return error("has an invalid \"\\x\" escape");
        cp = char32_t(hexValue(take()) * 16);
        cp += char32_t(hexValue(take()));
        return true;
      }
      case 'u':
        return unicodeEscape(cp);
      default:
        break;
    }
    if (std::strchr("^$\\.*+?()[]{}|/", int(c)) && c != 0) {
      cp = c;
      return true;
    }
    if (inClass && c == '-') {
      cp = c;
      return true;
    }
    if (inClass && c < 0x80 && c != 0 && std::strchr("&!#%,:;<=>@`~", int(c))) {
      cp = c;
      return true;
    }
    if (inClass && c == 'b') {
      cp = 0x8;
      return true;
    }
    return error("has an invalid escape");
  }

  bool fourHex(char32_t& value) {
    for (int k = 0; k < 4; ++k) {
      if (!isAsciiHexDigit(peek(size_t(k)))) return false;
    }
    value = 0;
    for (int k = 0; k < 4; ++k) value = value * 16 + char32_t(hexValue(take()));
    return true;
  }

  bool unicodeEscape(char32_t& cp) {
    if (!atEnd() && peek() == '{') {
      take();
      char32_t value = 0;
      int count = 0;
      while (!atEnd() && isAsciiHexDigit(peek())) {
        value = value * 16 + char32_t(hexValue(take()));
        if (value > 0x10FFFF) return error("has a code point escape out of range");
        ++count;
      }
      if (count == 0 || atEnd() || peek() != '}') return error("has an invalid \"\\u{...}\" escape");
      take();
      cp = value;
    } else {
      if (!fourHex(cp)) return error("has an invalid \"\\u\" escape");
      if (cp >= 0xD800 && cp <= 0xDBFF && startsWith("\\u")) {
        size_t save = pos_;
        pos_ += 2;
        char32_t low;
        if (fourHex(low) && low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else {
          pos_ = save;
        }
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) return error("has a lone surrogate escape");
    return true;
  }

  // After "\p" or "\P": "{Name}" or "{Name=Value}".
  bool propertyEscape(bool negated, std::string& item) {
    if (atEnd() || peek() != '{') return error("has an invalid property escape");
    take();
    std::string body;
    while (!atEnd() && peek() != '}') {
      char32_t c = take();
      if (!(isAsciiAlpha(c) || isAsciiDigit(c) || c == '_' || c == '=')) return error("has an invalid property escape");
      body += char(c);
    }
    if (atEnd() || body.empty()) return error("has an invalid property escape");
    take();
    item = std::string(negated ? "\\P{" : "\\p{") + body + "}";
    return true;
  }

  bool atomEscape() {
    if (atEnd()) return error("ends with \"\\\"");
    char32_t c = take();
    quantifiable_ = true;
    switch (c) {
      case 'b':
        out_ += kWordBoundary;
        quantifiable_ = false;
        return true;
      case 'B':
        out_ += kNotWordBoundary;
        quantifiable_ = false;
        return true;
      case 'd':
        out_ += std::string("[") + kDigitClassItems + "]";
        return true;
      case 'D':
        out_ += std::string("[^") + kDigitClassItems + "]";
        return true;
      case 'w':
        out_ += std::string("[") + kWordClassItems + "]";
        return true;
      case 'W':
        out_ += std::string("[^") + kWordClassItems + "]";
        return true;
      case 's':
        out_ += std::string("[") + kSpaceClassItems + "]";
        return true;
      case 'S':
        out_ += std::string("[^") + kSpaceClassItems + "]";
        return true;
      case 'p':
      case 'P': {
        std::string item;
        if (!propertyEscape(c == 'P', item)) return false;
        out_ += item;
        return true;
      }
      case 'k': {
        if (atEnd() || peek() != '<') return error("has an invalid \"\\k\" escape");
        take();
        std::string name;
        if (!groupName(name)) return false;
        out_ += "\\k<" + name + ">";
        return true;
      }
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      size_t number = c - '0';
      while (!atEnd() && isAsciiDigit(peek()) && number <= kMaxGroups) number = number * 10 + (take() - '0');
      if (number > plan_.pcreNumbers.size()) return error("has a back-reference to a missing group");
      out_ += "\\g{" + std::to_string(plan_.pcreNumbers[number - 1]) + "}";
      return true;
    }
    char32_t cp;
    if (!characterEscape(c, cp, false)) return false;
    out_ += hexEscape(cp);
    return true;
  }

  // ---- Character classes ("v" flag class set syntax) ----------------------
  //
  // A class is a union of operands ("[a-z\d]"), an intersection ("[A&&B]")
  // or a subtraction ("[A--B]"), where an operand is a character, a class
  // escape, a nested class or "\q{...}" strings. PCRE2 has no set
  // operations, so each class becomes an expression that matches one code
  // point of the set: intersection and subtraction are lookaheads over that
  // one code point ("(?=A)B", "(?!B)A"), which keeps matching linear, built
  // once per chain so that the expression's size and nesting stay linear.
  // Elements that are not one code point long (from \q) are listed apart
  // and tried first, longest first, as ECMAScript does.

  struct ClassSet {
    std::string items;                    // PCRE2 class items, e.g. "a-z\\p{L}"
    std::vector<std::string> others;      // one-code-point expressions beside them
    std::vector<std::u32string> strings;  // elements whose length is not one
    bool mayContainStrings = false;       // ECMAScript's static MayContainStrings
  };

  // Deeper nesting is refused: the translator recurses once per level, and
  // PCRE2 itself limits how deeply groups nest.
  static constexpr int kMaxClassDepth = 32;

  static bool hasSingle(const ClassSet& set) { return !set.items.empty() || !set.others.empty(); }

  // An expression that matches exactly one code point of the set.
  static std::string singleExpression(const ClassSet& set) {
    if (set.others.empty()) return set.items.empty() ? kNoChar : "[" + set.items + "]";
    std::string out = "(?:";
    if (!set.items.empty()) out += "[" + set.items + "]|";
    for (size_t i = 0; i < set.others.size(); ++i) out += (i ? "|" : "") + set.others[i];
    return out + ")";
  }

  // The strings folded for comparison (simple case folding under "i").
  std::u32string foldKey(const std::u32string& s) const {
    if (!ignoreCase_) return s;
    std::u32string folded;
    for (char32_t c : s) folded += char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
    return folded;
  }

  std::set<std::u32string> foldKeys(const ClassSet& set) const {
    std::set<std::u32string> keys;
    for (const auto& s : set.strings) keys.insert(foldKey(s));
    return keys;
  }

  // A && B && ...: a code point in every operand, (?:(?=A)(?=B)C), and the
  // strings in all. Built once per chain, so the size stays linear.
  ClassSet intersect(const std::vector<ClassSet>& operands) const {
    ClassSet out = operands.front();
    out.items.clear();
    out.others.clear();
    bool allSingle = true;
    for (const ClassSet& operand : operands) allSingle = allSingle && hasSingle(operand);
    if (allSingle) {
      std::string expression = "(?:";
      for (size_t i = 0; i + 1 < operands.size(); ++i) expression += "(?=" + singleExpression(operands[i]) + ")";
      out.others.push_back(expression + singleExpression(operands.back()) + ")");
    }
    for (size_t i = 1; i < operands.size(); ++i) {
      const auto keys = foldKeys(operands[i]);
      std::vector<std::u32string> kept;
      for (auto& s : out.strings) {
        if (keys.count(foldKey(s)) != 0) kept.push_back(std::move(s));
      }
      out.strings = std::move(kept);
      out.mayContainStrings = out.mayContainStrings && operands[i].mayContainStrings;
    }
    return out;
  }

  // A -- B -- ...: a code point of A in no other operand, (?:(?!B)(?!C)A),
  // and the strings of A in no other operand.
  ClassSet subtract(const std::vector<ClassSet>& operands) const {
    ClassSet out = operands.front();
    std::string lookaheads;
    std::set<std::u32string> removed;
    for (size_t i = 1; i < operands.size(); ++i) {
      if (hasSingle(operands[i])) lookaheads += "(?!" + singleExpression(operands[i]) + ")";
      for (const auto& s : operands[i].strings) removed.insert(foldKey(s));
    }
    if (hasSingle(out) && !lookaheads.empty()) {
      const std::string expression = "(?:" + lookaheads + singleExpression(out) + ")";
      out.items.clear();
      out.others = {expression};
    }
    std::vector<std::u32string> kept;
    for (auto& s : out.strings) {
      if (removed.count(foldKey(s)) == 0) kept.push_back(std::move(s));
    }
    out.strings = std::move(kept);
    return out;
  }

  static ClassSet complement(const ClassSet& set) {
    ClassSet out;
    if (!hasSingle(set)) {
      out.others.push_back(kAnyChar);
    } else if (set.others.empty()) {
      out.others.push_back("[^" + set.items + "]");
    } else {
      out.others.push_back("(?:(?!" + singleExpression(set) + ")" + kAnyChar + ")");
    }
    return out;
  }

  static void unite(ClassSet& into, ClassSet&& from) {
    into.items += from.items;
    for (auto& o : from.others) into.others.push_back(std::move(o));
    for (auto& s : from.strings) into.strings.push_back(std::move(s));
    into.mayContainStrings = into.mayContainStrings || from.mayContainStrings;
  }

  std::string classExpression(ClassSet set) {
    if (set.strings.empty()) return singleExpression(set);
    std::stable_sort(set.strings.begin(), set.strings.end(),
                     [](const std::u32string& a, const std::u32string& b) { return a.size() > b.size(); });
    std::string out = "(?:";
    bool first = true;
    bool singlesDone = false;
    for (const auto& s : set.strings) {
      if (s.empty() && !singlesDone && hasSingle(set)) {  // one code point comes before the empty string
        out += (first ? "" : "|") + singleExpression(set);
        first = false;
        singlesDone = true;
      }
      out += first ? "" : "|";
      first = false;
      for (char32_t c : s) out += literal(c);
    }
    if (!singlesDone && hasSingle(set)) out += "|" + singleExpression(set);
    return out + ")";
  }

  // After "[" of a top-level class.
  bool characterClass() {
    ClassSet set;
    if (!nestedClass(set, 1)) return false;
    out_ += classExpression(std::move(set));
    quantifiable_ = true;
    return true;
  }

  // After "[": an optional "^", the contents and "]".
  bool nestedClass(ClassSet& result, int depth) {
    if (depth > kMaxClassDepth) return error("has character classes nested too deeply");
    bool negated = false;
    if (!atEnd() && peek() == '^') {
      take();
      negated = true;
    }
    ClassSet set;
    if (!classContents(set, depth)) return false;
    if (negated) {
      if (set.mayContainStrings) return error("negates a character class that may contain strings");
      set = complement(set);
    }
    result = std::move(set);
    return true;
  }

  bool classContents(ClassSet& result, int depth) {
    if (!atEnd() && peek() == ']') {
      take();
      return true;  // "[]": the empty set
    }
    bool range = false;
    if (!classOperand(result, depth, true, range)) return false;
    if (startsWith("&&") || startsWith("--")) {
      const bool intersection = startsWith("&&");
      const std::string op = intersection ? "&&" : "--";
      if (range) return error("has a range as an operand of \"" + op + "\"");
      std::vector<ClassSet> operands;
      operands.push_back(std::move(result));
      while (startsWith(op)) {
        pos_ += 2;
        if (intersection && !atEnd() && peek() == '&') return error("has \"&&&\" in a character class");
        operands.emplace_back();
        if (!classOperand(operands.back(), depth, false, range)) return false;
      }
      if (atEnd()) return error("has an unterminated character class");
      if (peek() != ']') return error("mixes set operations in one character class");
      take();
      result = intersection ? intersect(operands) : subtract(operands);
      return true;
    }
    for (;;) {
      if (atEnd()) return error("has an unterminated character class");
      if (peek() == ']') {
        take();
        return true;
      }
      if (startsWith("&&") || startsWith("--")) return error("mixes set operations in one character class");
      ClassSet operand;
      if (!classOperand(operand, depth, true, range)) return false;
      unite(result, std::move(operand));
    }
  }

  static bool isClassEscapeLetter(char32_t c) {
    return c == 'd' || c == 'D' || c == 's' || c == 'S' || c == 'w' || c == 'W' || c == 'p' || c == 'P';
  }

  // One operand, or a range "a-z" where `allowRange` (a union).
  bool classOperand(ClassSet& result, int depth, bool allowRange, bool& range) {
    range = false;
    if (atEnd()) return error("has an unterminated character class");
    if (peek() == '[') {
      take();
      return nestedClass(result, depth + 1);
    }
    if (peek() == '\\' && isClassEscapeLetter(peek(1))) {
      take();
      return classEscape(take(), result);
    }
    if (peek() == '\\' && peek(1) == 'q') {
      pos_ += 2;
      return classStrings(result);
    }
    char32_t low;
    if (!classCharacter(low)) return false;
    if (allowRange && !atEnd() && peek() == '-' && peek(1) != '-') {
      take();
      if (peek() == '\\' && (isClassEscapeLetter(peek(1)) || peek(1) == 'q')) {
        return error("has a character class range with a class escape");
      }
      char32_t high;
      if (!classCharacter(high)) return false;
      if (high < low) return error("has a character class range out of order");
      result.items += hexEscape(low) + "-" + hexEscape(high);
      range = true;
      return true;
    }
    result.items += hexEscape(low);
    return true;
  }

  // \d \D \s \S \w \W \p{...} \P{...}, after the backslash and letter.
  bool classEscape(char32_t c, ClassSet& result) {
    switch (c) {
      case 'd':
        result.items += kDigitClassItems;
        return true;
      case 'w':
        result.items += kWordClassItems;
        return true;
      case 's':
        result.items += kSpaceClassItems;
        return true;
      case 'D':
        result.others.push_back(std::string("[^") + kDigitClassItems + "]");
        return true;
      case 'W':
        result.others.push_back(std::string("[^") + kWordClassItems + "]");
        return true;
      case 'S':
        result.others.push_back(std::string("[^") + kSpaceClassItems + "]");
        return true;
      default: {
        std::string item;
        if (!propertyEscape(c == 'P', item)) return false;
        result.items += item;
        return true;
      }
    }
  }

  // After "\q": "{" strings separated by "|" "}".
  bool classStrings(ClassSet& result) {
    if (atEnd() || peek() != '{') return error("has an invalid \"\\q\" escape");
    take();
    for (;;) {
      std::u32string s;
      while (!atEnd() && peek() != '|' && peek() != '}') {
        char32_t c;
        if (!classCharacter(c)) return false;
        s += c;
      }
      if (atEnd()) return error("has an unterminated \"\\q{...}\"");
      if (s.size() == 1) {
        result.items += hexEscape(s[0]);
      } else {
        result.strings.push_back(std::move(s));
        result.mayContainStrings = true;
      }
      if (take() == '}') return true;
    }
  }

  // One character of a class: a literal or a character escape.
  bool classCharacter(char32_t& cp) {
    if (atEnd()) return error("has an unterminated character class");
    static constexpr std::string_view kReservedDoubles[] = {"&&", "!!", "##", "$$", "%%", "**", "++", ",,", "..", "::",
                                                            ";;", "<<", "==", ">>", "??", "@@", "^^", "``", "~~"};
    for (std::string_view d : kReservedDoubles) {
      if (startsWith(d)) return error("has the reserved \"" + std::string(d) + "\" in a character class");
    }
    char32_t c = take();
    if (c != '\\') {
      if (c < 0x80 && c != 0 && std::strchr("()[]{}/-|", int(c))) {
        return error("has an unescaped \"" + std::string(1, char(c)) + "\" in a character class");
      }
      cp = c;
      return true;
    }
    if (atEnd()) return error("ends with \"\\\"");
    return characterEscape(take(), cp, true);
  }

  std::string_view src_;
  bool ignoreCase_;
  size_t pos_ = 0;
  std::string out_;
  GroupPlan plan_;
  std::vector<OpenGroup> groups_;
  size_t parens_ = 0;        // "(" seen so far
  uint32_t pcreGroups_ = 0;  // capturing groups emitted so far
  bool quantifiable_ = false;
  std::string message_;
};

}  // namespace

Result<TranslatedRegexp> translateRegexp(std::string_view source, bool ignoreCase) {
  std::string wellFormed = toValidUtf8(source);
  return Translator(wellFormed, ignoreCase).run();
}

}  // namespace ph::web::url_pattern_detail
