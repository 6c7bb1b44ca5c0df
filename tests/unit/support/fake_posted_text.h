// A posted text as the platform hands it over: UTF-16 code units read in
// parts. Counts the units read, so that tests can tell how much of a text
// the bridge looked at. Header-only, for the fuzz targets too.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "web/utf8.h"

namespace ph::test {

class FakePostedText final : public platform::PostedText {
 public:
  // From UTF-8 (ill-formed sequences become U+FFFD, as a page string would
  // hold them).
  explicit FakePostedText(std::string_view utf8) {
    std::string valid = web::toValidUtf8(utf8);
    for (size_t i = 0; i < valid.size();) {
      size_t next = i;
      char32_t cp = web::decodeUtf8At(valid, i, next);
      i = next;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        units_ += static_cast<char16_t>(0xD800 + (cp >> 10));
        units_ += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        units_ += static_cast<char16_t>(cp);
      }
    }
  }
  static std::shared_ptr<const FakePostedText> of(std::string_view utf8) {
    return std::make_shared<FakePostedText>(utf8);
  }

  std::size_t length() const override { return units_.size(); }

  std::size_t read(std::size_t from, std::size_t count, std::string& out) const override {
    if (from >= units_.size()) return units_.size();
    size_t end = std::min(units_.size(), from + (count < 2 ? 2 : count));
    if (end < units_.size() && end - 1 > from && isHigh(units_[end - 1])) --end;
    unitsRead += end - from;
    for (size_t i = from; i < end; ++i) {
      char32_t cp = units_[i];
      if (isHigh(units_[i]) && i + 1 < end && isLow(units_[i + 1])) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (units_[i + 1] - 0xDC00);
        ++i;
      } else if (isHigh(units_[i]) || isLow(units_[i])) {
        cp = 0xFFFD;  // a lone half, as the engine converts it
      }
      web::appendUtf8(out, cp);
    }
    return end;
  }

  mutable std::size_t unitsRead = 0;

 private:
  static bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
  static bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
  std::u16string units_;
};

}  // namespace ph::test
