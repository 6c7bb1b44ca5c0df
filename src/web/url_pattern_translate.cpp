// ECMAScript regular expressions of UrlPattern (the syntax of the "v" flag),
// as written in patterns and generated from them, translated to PCRE2.
//
// The translation keeps ECMAScript meaning where the two dialects differ:
// "." excludes only the four ECMAScript line terminators, "$" is the end of
// the subject, \d \w \b are ASCII-only, \s is the ECMAScript white-space set,
// "[^]" is any character and "[]" nothing. Syntax that ECMAScript rejects in
// this mode (lone braces, "a**", unknown escapes...) is rejected, and so is
// PCRE2-only syntax, so a pattern never means something else here than in a
// browser. Set operations and nested classes inside "[...]" are not
// supported and give an error.
#include <cstdio>
#include <cstring>

#include "web/url_pattern_internal.h"

namespace ph::web::url_pattern_detail {

namespace {

// The item lists carry no brackets, so atomEscape() can wrap them as [...] or [^...] and
// classAtom() can append them to a class that is still being built.
constexpr const char* kWordClassItems = "A-Za-z0-9_";
constexpr const char* kDigitClassItems = "0-9";
// ECMAScript WhiteSpace and LineTerminator.
constexpr const char* kSpaceClassItems =
    "\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}\\x{FEFF}";
// Spelled out as a class because the line breaks that PCRE2's own dot excludes depend on how the
// pattern is compiled.
constexpr const char* kDot = "[^\\x{A}\\x{D}\\x{2028}\\x{2029}]";
// Code points above FF in a class need PCRE2's UTF mode; its 8-bit library refuses them otherwise.
constexpr const char* kAnyChar = "[\\x{0}-\\x{10FFFF}]";
constexpr const char* kNoChar = "[^\\x{0}-\\x{10FFFF}]";
// Two lookaround pairs: a word character behind and none ahead, or the reverse. The negative
// lookarounds also hold at the ends of the subject, so a leading "a" has a boundary before it. The
// groups do not capture, which keeps capture numbers as they are in the source.
constexpr const char* kWordBoundary =
    "(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";
// Holds where both sides are alike, which includes the single position of an empty subject.
constexpr const char* kNotWordBoundary =
    "(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))";

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isHex(char32_t c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Precondition: isHex(c). Whatever is neither a digit nor a lowercase hex letter falls through to
// the uppercase formula.
int hexValue(char32_t c) {
  if (isDigit(c)) return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  return int(c - 'A' + 10);
}

// The braces end the number, so a literal digit emitted next cannot be absorbed into it. Sixteen
// bytes hold even an eight-digit value: 12 characters and the terminator.
std::string hexEscape(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(cp));
  return buf;
}

// Single-pass translator: step() consumes one construct from src_ at pos_ and appends its PCRE2
// form to out_. The helpers start after the character that selected them, return false with
// message_ set on failure, and keep quantifiable_ in step with what was just emitted.
class Translator {
 public:
  explicit Translator(std::string_view source) : src_(source) {}

  // Works once per object, since success moves out_ away. The first failing step ends the
  // translation and its partial output is dropped. An empty source gives an empty pattern.
  Result<std::string> run() {
    while (pos_ < src_.size()) {
      if (!step()) return fail("invalid URL pattern: regular expression " + message_);
    }
    if (!groups_.empty()) return fail("invalid URL pattern: regular expression has an unclosed group");
    return std::move(out_);
  }

 private:
  // The kind is remembered until the closing parenthesis because it decides whether a quantifier
  // may follow the group.
  enum class GroupKind { Capturing, NonCapturing, Lookahead, Lookbehind };

  // Returns false so that callers can write "return error(...)". The text continues "regular
  // expression " in run(), hence messages that start with a verb.
  bool error(std::string message) {
    message_ = std::move(message);
    return false;
  }

  // Looks ahead by code points, not bytes, decoding from pos_ each time. Past the end it gives
  // 0xFFFFFFFF, which is above any code point and fails isHex() and isDigit(), so some callers
  // need no atEnd() check.
  char32_t peek(size_t offset = 0) const {
    size_t i = pos_;
    char32_t cp = 0;
    for (size_t k = 0; k <= offset; ++k) {
      if (i >= src_.size()) return 0xFFFFFFFF;
      size_t next;
      cp = decodeAt(src_, i, next);
      i = next;
    }
    return cp;
  }
  // Needs at least one unread byte; callers test atEnd() or peek() first.
  char32_t take() {
    size_t next;
    char32_t cp = decodeAt(src_, pos_, next);
    pos_ = next;
    return cp;
  }
  bool atEnd() const { return pos_ >= src_.size(); }
  bool startsWith(std::string_view s) const { return src_.substr(pos_, s.size()) == s; }

  bool step() {
    char32_t c = take();
    switch (c) {
      case '(': return openGroup();
      case ')': {
        if (groups_.empty()) return error("has an unmatched \")\"");
        GroupKind kind = groups_.back();
        groups_.pop_back();
        out_ += ')';
        // A lookaround cannot be repeated: "(?=a)*" is rejected, while "(?:a)*" passes.
        quantifiable_ = kind == GroupKind::Capturing || kind == GroupKind::NonCapturing;
        return true;
      }
      case '|':
        out_ += '|';
        quantifiable_ = false;
        return true;
      case '*': case '+': case '?':
        // Rejects a leading "*", as well as "(*" and "|*". PCRE2 would read "(*" followed by a
        // name as a verb rather than a group.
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
      case '}': return error("has a lone \"}\"");
      case ']': return error("has a lone \"]\"");
      case '^':
        out_ += '^';
        quantifiable_ = false;
        return true;
      case '$':
        // PCRE2's "$" would also match before a final newline, so "a$" would accept "a" followed
        // by a line feed; \z does not.
        out_ += "\\z";
        quantifiable_ = false;
        return true;
      case '.':
        out_ += kDot;
        quantifiable_ = true;
        return true;
      case '[': return characterClass();
      case '\\': return atomEscape();
      default:
        appendLiteral(c);
        quantifiable_ = true;
        return true;
    }
  }

  // Runs after each quantifier. Clearing quantifiable_ here is what rejects "a**" and also "a++",
  // which PCRE2 would take as a possessive quantifier. In "a+?" the "?" is consumed first, so it
  // counts as part of the quantifier and not as a second one.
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
      while (!atEnd() && isDigit(peek())) into += char(take());
      return !into.empty();
    };
    std::string min, max;
    if (!digits(min)) return false;
    bool comma = false;
    if (!atEnd() && peek() == ',') {
      take();
      comma = true;
      // The result is ignored on purpose, because "{2,}" with no upper bound is valid and is
      // emitted unchanged.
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
    if (atEnd() || peek() != '?') {
      groups_.push_back(GroupKind::Capturing);
      out_ += '(';
      // Nothing precedes the first item inside a group, so a quantifier there has no operand.
      quantifiable_ = false;
      return true;
    }
    take();  // '?'
    if (startsWith(":")) {
      take();
      groups_.push_back(GroupKind::NonCapturing);
      out_ += "(?:";
    } else if (startsWith("=") || startsWith("!")) {
      out_ += "(?";
      out_ += char(take());
      groups_.push_back(GroupKind::Lookahead);
    } else if (startsWith("<=") || startsWith("<!")) {
      // Both lookbehind forms must be tested before the plain "<" below, or "(?<=a)" would be read
      // as a group named "=a".
      out_ += "(?<";
      take();
      out_ += char(take());
      groups_.push_back(GroupKind::Lookbehind);
    } else if (startsWith("<")) {
      take();
      std::string name;
      if (!groupName(name)) return false;
      out_ += "(?<" + name + ">";
      groups_.push_back(GroupKind::Capturing);
    } else {
      // Catches PCRE2 extensions such as "(?>", "(?#" and "(?P<", which would otherwise reach the
      // compiler with a meaning ECMAScript does not give them.
      return error("has an unsupported group \"(?\"");
    }
    quantifiable_ = false;
    return true;
  }

  // After "<": an identifier and ">". PCRE2 names are ASCII word characters.
  bool groupName(std::string& name) {
    while (!atEnd() && peek() != '>') {
      char32_t c = take();
      // A digit is accepted from the second character on, so "a1" is a name and "1a" is not.
      bool ok = c == '_' || c == '$' || isAsciiLetter(c) || (isDigit(c) && !name.empty());
      if (!ok || c == '$') return error("has an unsupported group name");
      name += char(c);
    }
    if (atEnd() || name.empty()) return error("has an unterminated group name");
    take();  // '>'
    return true;
  }

  // ASCII punctuation, spaces and controls go out as hex escapes, so none can act as PCRE2 syntax:
  // "/" becomes \x{2F}. Letters, digits and non-ASCII characters have no special meaning unescaped
  // and are copied as they are.
  void appendLiteral(char32_t c) {
    if (c < 0x80 && !isAsciiLetter(c) && !isDigit(c)) {
      out_ += hexEscape(c);
    } else {
      appendUtf8(out_, c);
    }
  }

  // Reads the code point of a character escape after "\" (t n v f r 0 c x u
  // and escaped syntax characters), for use in and out of classes.
  // Returns false with message_ set, or sets `cp`.
  bool characterEscape(char32_t c, char32_t& cp, bool inClass) {
    switch (c) {
      case 't': cp = 0x9; return true;
      case 'n': cp = 0xA; return true;
      case 'v': cp = 0xB; return true;
      case 'f': cp = 0xC; return true;
      case 'r': cp = 0xD; return true;
      case '0':
        // "\01" would look like an octal escape, which this mode does not have.
        if (!atEnd() && isDigit(peek())) return error("has an invalid escape \"\\0\" followed by a digit");
        cp = 0;
        return true;
      case 'c': {
        if (atEnd() || !isAsciiLetter(peek())) return error("has an invalid \"\\c\" escape");
        // The low five bits of a letter give the control character, in either case: "J" is 74 and
        // "j" is 106, and both leave 10, the line feed.
        cp = take() % 32;
        return true;
      }
      case 'x': {
        // Both digits are checked before either is taken; at the end of the source peek() yields a
        // value that isHex() refuses.
        if (!isHex(peek(0)) || !isHex(peek(1))) return error("has an invalid \"\\x\" escape");
        cp = char32_t(hexValue(take()) * 16);
        cp += char32_t(hexValue(take()));
        return true;
      }
      case 'u': return unicodeEscape(cp);
      default: break;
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
    // Inside a class \b is a backspace. Outside one, atomEscape() has already handled it as a word
    // boundary.
    if (inClass && c == 'b') {
      cp = 0x8;
      return true;
    }
    return error("has an invalid escape");
  }

  // Checks all four digits before consuming any, so a failure leaves pos_ unchanged.
  bool fourHex(char32_t& value) {
    for (int k = 0; k < 4; ++k) {
      if (!isHex(peek(size_t(k)))) return false;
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
      while (!atEnd() && isHex(peek())) {
        value = value * 16 + char32_t(hexValue(take()));
        // Tested after each digit, so value never exceeds 0x10FFFF before the next multiplication
        // and cannot overflow 32 bits, however many digits follow.
        if (value > 0x10FFFF) return error("has a code point escape out of range");
        ++count;
      }
      if (count == 0 || atEnd() || peek() != '}') return error("has an invalid \"\\u{...}\" escape");
      take();
      cp = value;
    } else {
      if (!fourHex(cp)) return error("has an invalid \"\\u\" escape");
      // A high surrogate may be followed by an escaped low one, and the two make one code point.
      // If the second escape does not fit, pos_ goes back and the high half is refused below.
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
      // The narrow character set keeps out PCRE2 extras such as "\p{^Lu}", where "^" negates the
      // property. Whether the name exists is not checked here.
      if (!(isAsciiLetter(c) || isDigit(c) || c == '_' || c == '=')) return error("has an invalid property escape");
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
    // Set in advance because nearly every escape is an atom; the two boundary assertions clear it
    // again.
    quantifiable_ = true;
    switch (c) {
      case 'b': out_ += kWordBoundary; quantifiable_ = false; return true;
      case 'B': out_ += kNotWordBoundary; quantifiable_ = false; return true;
      case 'd': out_ += std::string("[") + kDigitClassItems + "]"; return true;
      case 'D': out_ += std::string("[^") + kDigitClassItems + "]"; return true;
      case 'w': out_ += std::string("[") + kWordClassItems + "]"; return true;
      case 'W': out_ += std::string("[^") + kWordClassItems + "]"; return true;
      case 's': out_ += std::string("[") + kSpaceClassItems + "]"; return true;
      case 'S': out_ += std::string("[^") + kSpaceClassItems + "]"; return true;
      case 'p': case 'P': {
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
      default: break;
    }
    if (c >= '1' && c <= '9') {
      std::string number(1, char(c));
      while (!atEnd() && isDigit(peek()) && number.size() < 6) number += char(take());
      // \g{12} can only be a back reference, whereas PCRE2 may read \12 as an octal character. The
      // braces also keep a following literal digit apart.
      out_ += "\\g{" + number + "}";
      return true;
    }
    char32_t cp;
    if (!characterEscape(c, cp, false)) return false;
    out_ += hexEscape(cp);
    return true;
  }

  // After "[". Builds a PCRE2 class from single characters, ranges and the
  // class escapes. Negated shorthands (\D \W \S) cannot be merged into a
  // PCRE2 class with ECMAScript meaning, so they become alternatives.
  bool characterClass() {
    bool negated = false;
    if (!atEnd() && peek() == '^') {
      take();
      negated = true;
    }
    std::string items;
    std::vector<std::string> alternatives;
    for (;;) {
      if (atEnd()) return error("has an unterminated character class");
      char32_t c = peek();
      if (c == ']') {
        take();
        break;
      }
      // A literal "[" has to be escaped inside a class in this mode.
      if (c == '[') return error("uses a nested character class, which is not supported");
      static constexpr std::string_view kDoubled[] = {"&&", "!!", "##", "$$", "%%", "**", "++", ",,", "..",
                                                      "::", ";;", "<<", "==", ">>", "??", "@@", "^^", "``",
                                                      "~~", "--"};
      // Runs before each operand, so a doubled punctuator is refused even where both characters
      // would be plain members.
      for (std::string_view d : kDoubled) {
        if (startsWith(d)) return error("uses class set syntax \"" + std::string(d) + "\", which is not supported");
      }
      // One operand: a class escape or a single character.
      char32_t low;
      bool single = true;
      if (!classAtom(items, alternatives, low, single)) return false;
      // A class escape cannot start a range: in "[\d-z]" the "-" becomes the next operand, and
      // classAtom() rejects it as unescaped.
      if (!single) continue;
      // A "-" right before "]" or the end does not form a range. It is left for the next pass,
      // where classAtom() reports it.
      if (!atEnd() && peek() == '-' && peek(1) != ']' && peek(1) != 0xFFFFFFFF) {
        take();
        char32_t high;
        bool highSingle = true;
        // The upper end must be a single character, so whatever a class escape adds to these two
        // is thrown away with the error below.
        std::string ignoredItems;
        std::vector<std::string> ignoredAlternatives;
        if (!classAtom(ignoredItems, ignoredAlternatives, high, highSingle)) return false;
        if (!highSingle) return error("has a character class range with a class escape");
        if (high < low) return error("has a character class range out of order");
        // Members are written in hex, so "^", "]" or "-" cannot take on a special role: "a-z"
        // becomes \x{61}-\x{7A}. Equal ends are allowed.
        items += hexEscape(low) + "-" + hexEscape(high);
      } else {
        items += hexEscape(low);
      }
    }
    if (alternatives.empty()) {
      if (items.empty()) {
        out_ += negated ? kAnyChar : kNoChar;
      } else {
        out_ += std::string(negated ? "[^" : "[") + items + "]";
      }
    } else {
      // The parts are joined as alternatives: "[a\D]" becomes (?:[\x{61}]|[^0-9]).
      std::string any;
      if (!items.empty()) any = "[" + items + "]";
      for (const std::string& alternative : alternatives) {
        if (!any.empty()) any += "|";
        any += alternative;
      }
      if (negated) {
        // The lookahead consumes nothing, so kAnyChar must follow to take the one character.
        // "[^a\D]" thus matches a digit: it is neither "a" nor a non-digit.
        out_ += "(?:(?!" + any + ")" + kAnyChar + ")";
      } else {
        out_ += "(?:" + any + ")";
      }
    }
    quantifiable_ = true;
    return true;
  }

  // Reads one class operand. A single character sets `cp` (single = true);
  // a class escape adds to `items` or `alternatives` (single = false).
  bool classAtom(std::string& items, std::vector<std::string>& alternatives, char32_t& cp, bool& single) {
    char32_t c = take();
    single = true;
    if (c != '\\') {
      // The zero test is needed because strchr also finds the terminator of its string, and the
      // 0x80 limit because it compares only a char.
      if (c < 0x80 && std::strchr("()[]{}/-|", int(c)) && c != 0) {
        return error("has an unescaped \"" + std::string(1, char(c)) + "\" in a character class");
      }
      cp = c;
      return true;
    }
    if (atEnd()) return error("ends with \"\\\"");
    c = take();
    single = false;
    switch (c) {
      case 'd': items += kDigitClassItems; return true;
      case 'w': items += kWordClassItems; return true;
      case 's': items += kSpaceClassItems; return true;
      case 'D': alternatives.push_back(std::string("[^") + kDigitClassItems + "]"); return true;
      case 'W': alternatives.push_back(std::string("[^") + kWordClassItems + "]"); return true;
      case 'S': alternatives.push_back(std::string("[^") + kSpaceClassItems + "]"); return true;
      case 'p': case 'P': {
        std::string item;
        if (!propertyEscape(c == 'P', item)) return false;
        // Negated properties stay among the items, unlike \D, \W and \S, since \P{...} is valid
        // inside a PCRE2 class.
        items += item;
        return true;
      }
      case 'q': return error("uses \"\\q{...}\", which is not supported");
      default: break;
    }
    single = true;
    return characterEscape(c, cp, true);
  }

  std::string_view src_;
  // Byte offset of the next unread code point.
  size_t pos_ = 0;
  std::string out_;
  // Open groups, innermost last; anything left at the end of the source is an unclosed group.
  std::vector<GroupKind> groups_;
  // Whether the item just emitted may take a quantifier. It starts false because nothing has been
  // emitted yet.
  bool quantifiable_ = false;
  std::string message_;
};

}  // namespace

Result<std::string> translateRegexp(std::string_view source) {
  // Translator keeps only a view, so the repaired copy has to stay alive in a local until run()
  // returns.
  std::string wellFormed = toWellFormedUtf8(source);
  return Translator(wellFormed).run();
}

}  // namespace ph::web::url_pattern_detail
