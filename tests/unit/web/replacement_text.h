// Test helpers for text with U+FFFD REPLACEMENT CHARACTER in it.
#pragma once

#include <string>

namespace ph::web::testing_text {

// U+FFFD in UTF-8.
inline const std::string kFffd = "\xEF\xBF\xBD";

// `n` replacement characters.
inline std::string rep(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kFffd;
  return s;
}

// An input and the text it must become.
struct Case {
  std::string input;
  std::string expected;
};

}  // namespace ph::web::testing_text
