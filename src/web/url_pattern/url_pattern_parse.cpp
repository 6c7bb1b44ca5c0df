// Pattern tokenizer, pattern parser, regexp and pattern-string generation,
// and the constructor string parser of UrlPattern.
#include <unicode/uchar.h>

#include <unordered_set>

#include "web/url_pattern/url_pattern_internal.h"
#include "web/utf8.h"

namespace ph::web::url_pattern_detail {

// ---- Tokenizer --------------------------------------------------------------

bool isValidNameCodePoint(char32_t cp, bool first) {
  // '$' and '_' pass in both positions. Digits and the two joiners checked below pass only after
  // the first code point, so ":a1" is one name while ":1a" starts none.
  if (cp == '$' || cp == '_') return true;
  if (first) return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_START);
  if (cp == 0x200C || cp == 0x200D) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_CONTINUE);
}

namespace {

// Turns the input into a token list in one pass. index_ marks where the current token starts, and
// nextIndex_ is the lookahead just past the last decoded code point. Only addToken moves index_,
// so a branch may read ahead freely before it decides how long its token is. run() moves tokens_
// out, so an instance serves for one run.
class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    tokens_.reserve(input_.size() + 1);
    while (index_ < input_.size()) {
      seekAndGetNextCodePoint(index_);
      if (cp_ == '*') {
        addTokenWithDefaultPositionAndLength(TokenType::Asterisk);
        continue;
      }
      if (cp_ == '+' || cp_ == '?') {
        addTokenWithDefaultPositionAndLength(TokenType::OtherModifier);
        continue;
      }
      if (cp_ == '\\') {
        // A backslash at the very end has nothing to escape. The lenient policy keeps it as an
        // InvalidChar token and the loop then ends.
        if (nextIndex_ == input_.size()) {
          if (!tokenizingError(nextIndex_, index_)) return error_;
          continue;
        }
        // The token's value is the escaped character alone, while its index stays on the
        // backslash. For "\?" at offset 0 the value is "?" and the index is 0, so component
        // strings cut by index keep the backslash.
        size_t escapedIndex = nextIndex_;
        getNextCodePoint();
        addTokenWithDefaultLength(TokenType::EscapedChar, nextIndex_, escapedIndex);
        continue;
      }
      if (cp_ == '{') {
        addTokenWithDefaultPositionAndLength(TokenType::Open);
        continue;
      }
      if (cp_ == '}') {
        addTokenWithDefaultPositionAndLength(TokenType::Close);
        continue;
      }
      if (cp_ == ':') {
        // The scan stops at the first code point that cannot continue the name. That one has been
        // decoded but not consumed, because the token ends at namePosition: ":id/" gives nameStart
        // 1, namePosition 3 and the value "id", and "/" is read again next.
        size_t namePosition = nextIndex_;
        size_t nameStart = namePosition;
        while (namePosition < input_.size()) {
          seekAndGetNextCodePoint(namePosition);
          if (!isValidNameCodePoint(cp_, namePosition == nameStart)) break;
          namePosition = nextIndex_;
        }
        // No name character followed the colon, as in "://" or ":80". Lenient mode turns just the
        // colon into an InvalidChar token and goes on right after it.
        if (namePosition <= nameStart) {
          if (!tokenizingError(nameStart, index_)) return error_;
          continue;
        }
        addTokenWithDefaultLength(TokenType::Name, namePosition, nameStart);
        continue;
      }
      if (cp_ == '(') {
        if (!regexpToken()) return error_;
        continue;
      }
      addTokenWithDefaultPositionAndLength(TokenType::Char);
    }
    // The closing End token is empty and sits at the input's length. Both parsers rely on it: the
    // list is never empty, and its index marks where the last component ends.
    addTokenWithDefaultLength(TokenType::End, index_, index_);
    return std::move(tokens_);
  }

 private:
  // Returns false only when the strict policy turns the error into failure.
  bool regexpToken() {
    // The opening parenthesis has been read already, so depth starts at 1 and the group ends when
    // it falls to 0.
    int depth = 1;
    size_t regexpPosition = nextIndex_;
    size_t regexpStart = regexpPosition;
    bool failed = false;
    while (regexpPosition < input_.size()) {
      seekAndGetNextCodePoint(regexpPosition);
      // Only ASCII is accepted inside a group, whether plain or after a backslash.
      if (cp_ > 0x7F) {
        failed = true;
        break;
      }
      // A group may not open with "?", since its content is later wrapped in a capturing group of
      // its own: "(?:a)" is refused, but "((?:a))" is accepted.
      if (regexpPosition == regexpStart && cp_ == '?') {
        failed = true;
        break;
      }
      if (cp_ == '\\') {
        if (regexpPosition == input_.size() - 1) {
          failed = true;
          break;
        }
        // The escaped character is stepped over together with its backslash, so "\)" does not
        // close the group and "\(" does not open one.
        getNextCodePoint();
        if (cp_ > 0x7F) {
          failed = true;
          break;
        }
        regexpPosition = nextIndex_;
        continue;
      }
      if (cp_ == ')') {
        --depth;
        if (depth == 0) {
          regexpPosition = nextIndex_;
          break;
        }
      } else if (cp_ == '(') {
        // A nested parenthesis must be followed by "?". A plain "(" would capture as well and
        // shift the later groups against the names collected by generateRegexpAndNames.
        ++depth;
        if (regexpPosition == input_.size() - 1) {
          failed = true;
          break;
        }
        size_t temporaryPosition = nextIndex_;
        getNextCodePoint();
        if (cp_ != '?') {
          failed = true;
          break;
        }
        // Undo the one-character lookahead so that the "?" is scanned as ordinary content on the
        // next round.
        nextIndex_ = temporaryPosition;
      }
      regexpPosition = nextIndex_;
    }
    if (failed || depth != 0)
      return tokenizingError(regexpStart, index_, "unbalanced or invalid regular expression group");
    // The extra 1 removes the closing parenthesis. For "(abc)" at offset 0, regexpStart is 1 and
    // regexpPosition is 5, so the length is 3 and the value is "abc".
    size_t regexpLength = regexpPosition - regexpStart - 1;
    if (regexpLength == 0) return tokenizingError(regexpStart, index_, "empty regular expression group");
    addToken(TokenType::Regexp, regexpPosition, regexpStart, regexpLength);
    return true;
  }

  void getNextCodePoint() { cp_ = decodeUtf8At(input_, nextIndex_, nextIndex_); }
  void seekAndGetNextCodePoint(size_t index) {
    nextIndex_ = index;
    getNextCodePoint();
  }

  // The token records index_ before it moves on, so Token::index is where the syntax starts ("(",
  // ":" or a backslash), even when the value starts one byte later.
  void addToken(TokenType type, size_t nextPosition, size_t valuePosition, size_t valueLength) {
    tokens_.push_back(Token{type, index_, input_.substr(valuePosition, valueLength)});
    index_ = nextPosition;
  }
  void addTokenWithDefaultLength(TokenType type, size_t nextPosition, size_t valuePosition) {
    addToken(type, nextPosition, valuePosition, nextPosition - valuePosition);
  }
  void addTokenWithDefaultPositionAndLength(TokenType type) { addTokenWithDefaultLength(type, nextIndex_, index_); }

  // The strict policy stores a message in error_ and returns false, on which the caller must stop.
  // The lenient policy adds an InvalidChar token and returns true, so scanning resumes at
  // nextPosition. Without an explicit text, the character at valuePosition tells a lone colon from
  // a trailing backslash.
  bool tokenizingError(size_t nextPosition, size_t valuePosition, const char* what = nullptr) {
    if (policy_ == TokenizePolicy::Strict) {
      std::string message = "invalid URL pattern: ";
      if (what) {
        message += what;
      } else if (input_[valuePosition] == ':') {
        message += "missing parameter name";
      } else {
        message += "unfinished escape";
      }
      message += " at offset " + std::to_string(valuePosition);
      error_ = fail(std::move(message));
      return false;
    }
    addTokenWithDefaultLength(TokenType::InvalidChar, nextPosition, valuePosition);
    return true;
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  size_t index_ = 0;
  size_t nextIndex_ = 0;
  char32_t cp_ = 0;
  Error error_;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

// ---- Pattern parser ---------------------------------------------------------

Options defaultOptions() { return Options{}; }
// A hostname group without its own regexp stops at a dot, and no character before a group is taken
// as its prefix.
Options hostnameOptions() { return Options{".", "", false}; }
// The slash is both delimiter and prefix. In "/a/:id?" the second slash therefore belongs to the
// group, and the modifier makes "/" and the id optional together.
Options pathnameOptions() { return Options{"/", "/", false}; }

// Working byte by byte is fine for UTF-8, because the bytes of a multi-byte character are all
// above 0x7F and match none of the cases. "a.b" becomes "a\.b".
std::string escapeRegexpString(std::string_view input) {
  std::string result;
  for (char c : input) {
    switch (c) {
      case '.':
      case '+':
      case '*':
      case '?':
      case '^':
      case '$':
      case '{':
      case '}':
      case '(':
      case ')':
      case '[':
      case ']':
      case '|':
      case '/':
      case '\\':
        result += '\\';
        break;
      default:
        break;
    }
    result += c;
  }
  return result;
}

// Escapes only what the tokenizer treats as syntax. Unlike in escapeRegexpString, "." and "/" stay
// as they are, while ":" gains a backslash.
std::string escapePatternString(std::string_view input) {
  std::string result;
  for (char c : input) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        result += '\\';
        break;
      default:
        break;
    }
    result += c;
  }
  return result;
}

// With the pathname options this yields "[^\/]+?". An empty delimiter yields "[^]+?", which in
// ECMAScript matches any characters.
std::string generateSegmentWildcardRegexp(const Options& options) {
  return "[^" + escapeRegexpString(options.delimiter) + "]+?";
}

namespace {

constexpr std::string_view kFullWildcardRegexp = ".*";

// Groups the tokens into parts. Plain characters gather in pendingFixedValue_ and are flushed as
// one FixedText part before a group is added, so the parts keep the order of the pattern. A
// failing step stores its reason in error_ and returns false, and run() passes that on. Options
// and callback are held by reference and must outlive the parser.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segmentWildcardRegexp_(generateSegmentWildcardRegexp(options)) {}

  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      // A character is taken first because it may turn out to be the prefix of a group right after
      // it. For "/:id?" with the pathname options, this round consumes "/", "id" and "?" and adds
      // one optional part with prefix "/".
      const Token* charToken = tryConsume(TokenType::Char);
      const Token* nameToken = tryConsume(TokenType::Name);
      const Token* regexpOrWildcard = tryConsumeRegexpOrWildcard(nameToken);
      if (nameToken || regexpOrWildcard) {
        std::string prefix;
        if (charToken) prefix = std::string(charToken->value);
        // Only the configured prefix character sticks to a group. In "a:id" the "a" is put back
        // into the fixed text and the group gets no prefix.
        if (!prefix.empty() && prefix != options_.prefix) {
          pendingFixedValue_ += prefix;
          prefix.clear();
        }
        if (!maybeAddPartFromPendingFixedValue()) return error_;
        const Token* modifierToken = tryConsumeModifier();
        if (!addPart(prefix, nameToken, regexpOrWildcard, "", modifierToken)) return error_;
        continue;
      }
      // No group followed, so the character consumed above is plain text. It must be used here,
      // because its token is already behind index_.
      const Token* fixedToken = charToken;
      if (!fixedToken) fixedToken = tryConsume(TokenType::EscapedChar);
      if (fixedToken) {
        pendingFixedValue_ += fixedToken->value;
        continue;
      }
      const Token* openToken = tryConsume(TokenType::Open);
      if (openToken) {
        // Inside braces any run of text may be prefix or suffix, whatever the options say:
        // "{a:id-b}?" has the prefix "a", the name "id" and the suffix "-b".
        std::string prefix = consumeText();
        nameToken = tryConsume(TokenType::Name);
        regexpOrWildcard = tryConsumeRegexpOrWildcard(nameToken);
        std::string suffix = consumeText();
        if (!consumeRequired(TokenType::Close)) return error_;
        const Token* modifierToken = tryConsumeModifier();
        if (!addPart(prefix, nameToken, regexpOrWildcard, suffix, modifierToken)) return error_;
        continue;
      }
      // Nothing that can start a part is left, so this has to be the end. A stray "}" or a
      // modifier with nothing to modify fails here: "a+" reports an unexpected "+" at offset 1.
      if (!maybeAddPartFromPendingFixedValue()) return error_;
      if (!consumeRequired(TokenType::End)) return error_;
    }
    return std::move(parts_);
  }

 private:
  const Token* tryConsume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* tryConsumeModifier() {
    const Token* token = tryConsume(TokenType::OtherModifier);
    if (token) return token;
    return tryConsume(TokenType::Asterisk);
  }
  const Token* tryConsumeRegexpOrWildcard(const Token* nameToken) {
    const Token* token = tryConsume(TokenType::Regexp);
    // An asterisk is a wildcard only when neither a name nor a regexp came before it. After ":id"
    // it is left for tryConsumeModifier, so ":id*" repeats the group, and "**" is a wildcard with
    // a repeat modifier.
    if (!nameToken && !token) token = tryConsume(TokenType::Asterisk);
    return token;
  }
  bool consumeRequired(TokenType type) {
    if (tryConsume(type)) return true;
    // index_ may already be past the last token, so it is clamped to the End token for the
    // message.
    const Token& token = tokens_[std::min(index_, tokens_.size() - 1)];
    std::string message = "invalid URL pattern: unexpected ";
    if (token.type == TokenType::End) {
      message += "end of pattern";
    } else {
      message += "\"" + std::string(token.value) + "\" at offset " + std::to_string(token.index);
    }
    error_ = fail(std::move(message));
    return false;
  }
  std::string consumeText() {
    std::string result;
    for (;;) {
      const Token* token = tryConsume(TokenType::Char);
      if (!token) token = tryConsume(TokenType::EscapedChar);
      if (!token) break;
      result += token->value;
    }
    return result;
  }

  // Leaves out untouched on failure and keeps the callback's error for run() to return.
  bool encode(std::string_view value, std::string& out) {
    auto encoded = encode_(value);
    if (!encoded) {
      error_ = encoded.error();
      return false;
    }
    out = std::move(*encoded);
    return true;
  }

  bool maybeAddPartFromPendingFixedValue() {
    if (pendingFixedValue_.empty()) return true;
    Part part;
    // Adjacent text is encoded as one run, not character by character, and the buffer is emptied
    // only after that succeeded.
    if (!encode(pendingFixedValue_, part.value)) return false;
    pendingFixedValue_.clear();
    part.type = PartType::FixedText;
    parts_.push_back(std::move(part));
    return true;
  }

  bool addPart(const std::string& prefix, const Token* nameToken, const Token* regexpOrWildcard,
               const std::string& suffix, const Token* modifierToken) {
    Modifier modifier = Modifier::None;
    if (modifierToken) {
      if (modifierToken->value == "?")
        modifier = Modifier::Optional;
      else if (modifierToken->value == "*")
        modifier = Modifier::ZeroOrMore;
      else if (modifierToken->value == "+")
        modifier = Modifier::OneOrMore;
    }
    // Braces without a modifier or a group have no effect of their own. Their text joins the
    // pending text, so "a{b}c" ends up as a single FixedText part "abc".
    if (!nameToken && !regexpOrWildcard && modifier == Modifier::None) {
      pendingFixedValue_ += prefix;
      return true;
    }
    // Text that came before this group has to enter parts_ first.
    if (!maybeAddPartFromPendingFixedValue()) return false;
    if (!nameToken && !regexpOrWildcard) {
      // A group of plain text with a modifier, e.g. "{abc}?". The suffix is
      // always empty here: text after the prefix would have been consumed
      // into it.
      if (prefix.empty()) return true;
      Part part;
      part.type = PartType::FixedText;
      part.modifier = modifier;
      if (!encode(prefix, part.value)) return false;
      parts_.push_back(std::move(part));
      return true;
    }
    std::string regexpValue;
    if (!regexpOrWildcard) {
      regexpValue = segmentWildcardRegexp_;
    } else if (regexpOrWildcard->type == TokenType::Asterisk) {
      regexpValue = kFullWildcardRegexp;
    } else {
      regexpValue = regexpOrWildcard->value;
    }
    Part part;
    part.type = PartType::Regexp;
    // A regexp spelled out by hand but equal to a default is stored as the wildcard type:
    // ":id(.*)" becomes a FullWildcard. The value is cleared because the generators rebuild it
    // from the type.
    if (regexpValue == segmentWildcardRegexp_) {
      part.type = PartType::SegmentWildcard;
      regexpValue.clear();
    } else if (regexpValue == kFullWildcardRegexp) {
      part.type = PartType::FullWildcard;
      regexpValue.clear();
    }
    if (nameToken) {
      part.name = std::string(nameToken->value);
    } else {
      part.name = std::to_string(nextNumericName_++);
    }
    // Tested before the insertion, so the set never holds more than kMaxGroups names.
    if (names_.size() >= kMaxGroups) {
      error_ = fail("invalid URL pattern: too many groups");
      return false;
    }
    if (!names_.insert(part.name).second) {
      error_ = fail("invalid URL pattern: duplicate group name \"" + part.name + "\"");
      return false;
    }
    if (!encode(prefix, part.prefix) || !encode(suffix, part.suffix)) return false;
    part.value = std::move(regexpValue);
    part.modifier = modifier;
    parts_.push_back(std::move(part));
    return true;
  }

  std::vector<Token> tokens_;
  const Options& options_;
  const EncodingCallback& encode_;
  // Built once from the options; addPart uses it both as the default for a bare name and to
  // recognize the same regexp written out.
  std::string segmentWildcardRegexp_;
  std::vector<Part> parts_;
  std::unordered_set<std::string> names_;
  std::string pendingFixedValue_;
  size_t index_ = 0;
  uint64_t nextNumericName_ = 0;
  Error error_;
};

const char* modifierString(Modifier modifier) {
  switch (modifier) {
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::Optional:
      return "?";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

char32_t firstCodePoint(std::string_view s) {
  // Expects a non-empty string; the callers test for that first.
  size_t next;
  return decodeUtf8At(s, 0, next);
}

}  // namespace

Result<std::vector<Part>> parsePatternString(std::string_view input, const Options& options,
                                             const EncodingCallback& encode) {
  // A pattern string has to be well formed, so the first tokenizer error ends the parse.
  auto tokens = tokenize(input, TokenizePolicy::Strict);
  if (!tokens) return tokens.error();
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Builds one anchored expression for all parts. Every part other than fixed text adds one
// capturing group of its own and one name, in the same order, so the list position leads to the
// group. Fixed "/users" followed by a segment wildcard "id" with prefix "/" gives
// "^\/users(?:\/([^\/]+?))$" and the names "id".
RegexpAndNames generateRegexpAndNames(const std::vector<Part>& parts, const Options& options) {
  RegexpAndNames out;
  std::string& result = out.regexp;
  result = "^";
  for (const Part& part : parts) {
    const char* modifier = modifierString(part.modifier);
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escapeRegexpString(part.value);
      } else {
        // The modifier must cover the whole text, not its last character, and the group must not
        // capture or the names would no longer line up.
        result += "(?:" + escapeRegexpString(part.value) + ")" + modifier;
      }
      continue;
    }
    out.names.push_back(part.name);
    std::string regexpValue = part.value;
    if (part.type == PartType::SegmentWildcard) {
      regexpValue = generateSegmentWildcardRegexp(options);
    } else if (part.type == PartType::FullWildcard) {
      regexpValue = kFullWildcardRegexp;
    }
    bool simpleModifier = part.modifier == Modifier::None || part.modifier == Modifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (simpleModifier) {
        result += "(" + regexpValue + ")" + modifier;
      } else {
        // The modifier goes inside the capture, so the group returns the whole repeated text and
        // not just the last repetition.
        result += "((?:" + regexpValue + ")" + modifier + ")";
      }
      continue;
    }
    std::string prefix = escapeRegexpString(part.prefix);
    std::string suffix = escapeRegexpString(part.suffix);
    if (simpleModifier) {
      result += "(?:" + prefix + "(" + regexpValue + ")" + suffix + ")" + modifier;
      continue;
    }
    // Repetitions are joined by suffix plus prefix, and the outermost prefix and suffix stay out
    // of the capture. With prefix "/", no suffix and "+", the subject "/a/b/c" matches and the
    // group captures "a/b/c".
    result +=
        "(?:" + prefix + "((?:" + regexpValue + ")(?:" + suffix + prefix + "(?:" + regexpValue + "))*)" + suffix + ")";
    // The form above requires at least one repetition; "*" also allows none.
    if (part.modifier == Modifier::ZeroOrMore) result += "?";
  }
  result += "$";
  return out;
}

// Writes parts back as a pattern string. Braces and escapes are added where the plain spelling
// would be read differently by the parser, so each part is judged together with its neighbours.
std::string generatePatternString(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  for (size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    const char* modifier = modifierString(part.modifier);
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escapePatternString(part.value);
      } else {
        result += "{" + escapePatternString(part.value) + "}" + modifier;
      }
      continue;
    }
    // Names starting with a digit were assigned by the parser and are not written out.
    bool customName = part.name.empty() || !isAsciiDigit(part.name[0]);
    // A suffix, or a prefix other than the configured one, can only be expressed inside braces.
    bool needsGrouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // What follows a bare name could be absorbed by it. Text "x" after ":id" would read as ":idx",
    // and an unnamed "(x)" would become the regexp of id, so the result is "{:id}x" or "{:id}(x)".
    if (!needsGrouping && customName && part.type == PartType::SegmentWildcard && part.modifier == Modifier::None &&
        next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        if (!next->value.empty() && isValidNameCodePoint(firstCodePoint(next->value), false)) {
          needsGrouping = true;
        }
      } else if (!next->name.empty() && isAsciiDigit(next->name[0])) {
        needsGrouping = true;
      }
    }
    // Text ending in the prefix character would lose it to this group. "/{:id}" has a fixed "/"
    // and a group without prefix; written as "/:id", the slash would become the group's prefix.
    if (!needsGrouping && part.prefix.empty() && previous && previous->type == PartType::FixedText &&
        !previous->value.empty() && !options.prefix.empty() && previous->value.size() >= options.prefix.size() &&
        previous->value.compare(previous->value.size() - options.prefix.size(), options.prefix.size(),
                                options.prefix) == 0) {
      needsGrouping = true;
    }
    if (needsGrouping) result += "{";
    result += escapePatternString(part.prefix);
    if (customName) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !customName) {
      result += "(" + generateSegmentWildcardRegexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // The short "*" is usable only where it cannot be taken for a modifier. Right after an
      // unmodified group such as "(a)" it would repeat that group, so "(.*)" is written instead; a
      // named wildcard needs the long form as well.
      if (!customName && (!previous || previous->type == PartType::FixedText || previous->modifier != Modifier::None ||
                          needsGrouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcardRegexp) + ")";
      }
    }
    // Without the backslash the suffix would extend the name: name "id" with suffix "x" is written
    // "{:id\x}".
    if (part.type == PartType::SegmentWildcard && customName && !part.suffix.empty() &&
        isValidNameCodePoint(firstCodePoint(part.suffix), false)) {
      result += "\\";
    }
    result += escapePatternString(part.suffix);
    if (needsGrouping) result += "}";
    result += modifier;
  }
  return result;
}

// ---- Constructor string parser ---------------------------------------------

namespace {

enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

// Splits a full URL pattern into its components with a state machine over the tokens. Each
// component is a raw slice of the input between two delimiters. A delimiter often shows only
// afterwards what the text before it was, so the parser rewinds to componentStart_ and reads the
// same tokens again in the new state.
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens,
                          const ProtocolSpecialCheck& protocolIsSpecial)
      : input_(input), tokens_(std::move(tokens)), protocolIsSpecial_(protocolIsSpecial) {}

  Result<UrlPatternInit> run() {
    while (tokenIndex_ < tokens_.size()) {
      // The default step is one token. changeState and rewind place tokenIndex_ themselves and set
      // this to 0, so that the additions below do not skip a token.
      tokenIncrement_ = 1;
      if (tokens_[tokenIndex_].type == TokenType::End) {
        // The end came without a protocol suffix, so the string is relative. It is read again from
        // the start as hash, search or pathname: "/a?b" gives pathname "/a" and search "b".
        if (state_ == State::Init) {
          rewind();
          if (isHashPrefix()) {
            changeState(State::Hash, 1);
          } else if (isSearchPrefix()) {
            changeState(State::Search, 1);
          } else {
            changeState(State::Pathname, 0);
          }
          tokenIndex_ += tokenIncrement_;
          continue;
        }
        if (state_ == State::Authority) {
          rewindAndSetState(State::Hostname);
          tokenIndex_ += tokenIncrement_;
          continue;
        }
        changeState(State::Done, 0);
        break;
      }
      // Delimiters inside braces do not split the string, so the tokens up to the matching close
      // are passed over.
      if (isGroupOpen()) {
        ++groupDepth_;
        tokenIndex_ += tokenIncrement_;
        continue;
      }
      if (groupDepth_ > 0) {
        if (isGroupClose()) {
          --groupDepth_;
        } else {
          tokenIndex_ += tokenIncrement_;
          continue;
        }
      }
      switch (state_) {
        case State::Init:
          // The first colon outside braces proves that there is a protocol. The tokens before it
          // are then walked again in the Protocol state, which does the cutting.
          if (isProtocolSuffix()) rewindAndSetState(State::Protocol);
          break;
        case State::Protocol:
          if (isProtocolSuffix()) {
            auto special = protocolIsSpecial_(makeComponentString());
            if (!special) return special.error();
            protocolMatchesSpecialScheme_ = *special;
            State nextState = State::Pathname;
            // Skips just the ":", or all of "://" when the slashes follow. A special scheme leads
            // to the authority even without slashes, as in "https:example.com".
            size_t skip = 1;
            if (nextIsAuthoritySlashes()) {
              nextState = State::Authority;
              skip = 3;
            } else if (protocolMatchesSpecialScheme_) {
              nextState = State::Authority;
            }
            changeState(nextState, skip);
          }
          break;
        case State::Authority:
          // An "@" means credentials came first, any other delimiter means there were none. Either
          // way the authority is read again from its start.
          if (isIdentityTerminator()) {
            rewindAndSetState(State::Username);
          } else if (isPathnameStart() || isSearchPrefix() || isHashPrefix()) {
            rewindAndSetState(State::Hostname);
          }
          break;
        case State::Username:
          if (isPasswordPrefix()) {
            changeState(State::Password, 1);
          } else if (isIdentityTerminator()) {
            changeState(State::Hostname, 1);
          }
          break;
        case State::Password:
          if (isIdentityTerminator()) changeState(State::Hostname, 1);
          break;
        case State::Hostname:
          // Colons between brackets belong to the address. In "[::1]:80" the depth is back at 0
          // only after "]", so just the last colon starts the port.
          if (isIPv6Open()) {
            ++ipv6BracketDepth_;
          } else if (isIPv6Close()) {
            --ipv6BracketDepth_;
          } else if (isPortPrefix() && ipv6BracketDepth_ == 0) {
            changeState(State::Port, 1);
          } else if (isPathnameStart()) {
            // The skip is 0 because the slash is part of the pathname, whereas "?" and "#" are
            // left out of the components they start.
            changeState(State::Pathname, 0);
          } else if (isSearchPrefix()) {
            changeState(State::Search, 1);
          } else if (isHashPrefix()) {
            changeState(State::Hash, 1);
          }
          break;
        case State::Port:
          if (isPathnameStart()) {
            changeState(State::Pathname, 0);
          } else if (isSearchPrefix()) {
            changeState(State::Search, 1);
          } else if (isHashPrefix()) {
            changeState(State::Hash, 1);
          }
          break;
        case State::Pathname:
          if (isSearchPrefix()) {
            changeState(State::Search, 1);
          } else if (isHashPrefix()) {
            changeState(State::Hash, 1);
          }
          break;
        case State::Search:
          if (isHashPrefix()) changeState(State::Hash, 1);
          break;
        case State::Hash:
        case State::Done:
          break;
      }
      tokenIndex_ += tokenIncrement_;
    }
    // A hostname without a port gets an explicit empty port instead of leaving the field unset.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  // Init, Authority and Done hold no component of their own and yield nullptr.
  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::Protocol:
        return &result_.protocol;
      case State::Username:
        return &result_.username;
      case State::Password:
        return &result_.password;
      case State::Hostname:
        return &result_.hostname;
      case State::Port:
        return &result_.port;
      case State::Pathname:
        return &result_.pathname;
      case State::Search:
        return &result_.search;
      case State::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  static bool oneOf(State s, std::initializer_list<State> states) {
    for (State x : states) {
      if (s == x) return true;
    }
    return false;
  }

  void changeState(State newState, size_t skip) {
    // Has to run before the indices change below, since the slice reaches from the old
    // componentStart_ to the current token.
    if (auto* f = field(state_)) *f = makeComponentString();
    // Nothing is filled in when the string simply ends or had no protocol, so those components
    // stay unset.
    if (state_ != State::Init && newState != State::Done) {
      if (oneOf(state_, {State::Protocol, State::Authority, State::Username, State::Password}) &&
          oneOf(newState, {State::Port, State::Pathname, State::Search, State::Hash}) && !result_.hostname) {
        result_.hostname = "";
      }
      if (oneOf(state_,
                {State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port}) &&
          oneOf(newState, {State::Search, State::Hash}) && !result_.pathname) {
        result_.pathname = protocolMatchesSpecialScheme_ ? "/" : "";
      }
      if (oneOf(state_, {State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
                         State::Port, State::Pathname}) &&
          newState == State::Hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = newState;
    tokenIndex_ += skip;
    componentStart_ = tokenIndex_;
    tokenIncrement_ = 0;
  }

  void rewind() {
    tokenIndex_ = componentStart_;
    tokenIncrement_ = 0;
  }
  void rewindAndSetState(State state) {
    rewind();
    state_ = state;
  }

  const Token& safeToken(size_t index) const {
    // Lookahead past the end lands on the End token, whose empty value equals no delimiter.
    if (index < tokens_.size()) return tokens_[index];
    return tokens_.back();
  }

  bool isNonSpecialPatternChar(size_t index, std::string_view value) const {
    const Token& token = safeToken(index);
    if (token.value != value) return false;
    // InvalidChar counts because the lenient tokenizer produces it for the colon in "://" or
    // ":80". A colon followed by a name, as in "data:foo", is a Name token and does not split;
    // "data\:foo" does.
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }
  bool isProtocolSuffix() const { return isNonSpecialPatternChar(tokenIndex_, ":"); }
  bool nextIsAuthoritySlashes() const {
    return isNonSpecialPatternChar(tokenIndex_ + 1, "/") && isNonSpecialPatternChar(tokenIndex_ + 2, "/");
  }
  bool isIdentityTerminator() const { return isNonSpecialPatternChar(tokenIndex_, "@"); }
  bool isPasswordPrefix() const { return isNonSpecialPatternChar(tokenIndex_, ":"); }
  bool isPortPrefix() const { return isNonSpecialPatternChar(tokenIndex_, ":"); }
  bool isPathnameStart() const { return isNonSpecialPatternChar(tokenIndex_, "/"); }
  bool isSearchPrefix() const {
    // True for an escaped "\?" as well, which therefore starts the search even right after a
    // group.
    if (isNonSpecialPatternChar(tokenIndex_, "?")) return true;
    if (tokens_[tokenIndex_].value != "?") return false;
    if (tokenIndex_ == 0) return true;
    // A bare "?" after a name, regexp, closing brace or asterisk is that group's modifier. After
    // anything else, as in "/a?b", it starts the search.
    const Token& previous = safeToken(tokenIndex_ - 1);
    return !(previous.type == TokenType::Name || previous.type == TokenType::Regexp ||
             previous.type == TokenType::Close || previous.type == TokenType::Asterisk);
  }
  bool isHashPrefix() const { return isNonSpecialPatternChar(tokenIndex_, "#"); }
  bool isGroupOpen() const { return tokens_[tokenIndex_].type == TokenType::Open; }
  bool isGroupClose() const { return tokens_[tokenIndex_].type == TokenType::Close; }
  bool isIPv6Open() const { return isNonSpecialPatternChar(tokenIndex_, "["); }
  bool isIPv6Close() const { return isNonSpecialPatternChar(tokenIndex_, "]"); }

  std::string makeComponentString() const {
    const Token& token = tokens_[tokenIndex_];
    // componentStart_ counts tokens, so it is mapped to a byte offset first. Cutting from the
    // input rather than joining token values keeps braces, colons and backslashes, so each
    // component is still a pattern.
    size_t start = safeToken(componentStart_).index;
    size_t end = token.index;
    if (end < start) return std::string();
    return std::string(input_.substr(start, end - start));
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  const ProtocolSpecialCheck& protocolIsSpecial_;
  UrlPatternInit result_;
  size_t componentStart_ = 0;
  size_t tokenIndex_ = 0;
  size_t tokenIncrement_ = 1;
  // Counts open braces, so delimiters are considered again only when the outermost group has
  // closed.
  size_t groupDepth_ = 0;
  long ipv6BracketDepth_ = 0;
  bool protocolMatchesSpecialScheme_ = false;
  State state_ = State::Init;
};

}  // namespace

Result<UrlPatternInit> parseConstructorString(std::string_view input, const ProtocolSpecialCheck& protocolIsSpecial) {
  auto tokens = tokenize(input, TokenizePolicy::Lenient);
  if (!tokens) return tokens.error();
  return ConstructorStringParser(input, std::move(*tokens), protocolIsSpecial).run();
}

}  // namespace ph::web::url_pattern_detail
