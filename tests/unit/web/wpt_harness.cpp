#include "wpt_harness.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ph::web::wpt {

namespace {

std::string dataPath(std::string_view file) { return std::string(PH_SOURCE_DIR) + "/tests/wpt/" + std::string(file); }

// The UTF-16 code unit of the "\uXXXX" escape at `at`, or -1.
int escapedUnit(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  unsigned value = 0;
  const char* end = text.data() + at + 6;
  const auto [next, error] = std::from_chars(text.data() + at + 2, end, value, 16);
  return error == std::errc() && next == end ? int(value) : -1;
}

// The data holds JavaScript strings, some with lone surrogates ("\uD83D x").
// The APIs under test take USVStrings, for which a lone surrogate becomes
// U+FFFD; doing that to the escapes here also lets the JSON parser, which
// refuses lone surrogates, read the file.
std::string replaceLoneSurrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const int unit = escapedUnit(text, i);
    if (unit < 0) {  // another escape: copy it whole
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
    const int next = escapedUnit(text, i + 6);
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text.substr(i, 12));
      i += 12;
    } else {
      out.append(high || low ? std::string_view("\\uFFFD") : text.substr(i, 6));
      i += 6;
    }
  }
  return out;
}

}  // namespace

nlohmann::ordered_json loadData(std::string_view file) {
  std::ifstream in(dataPath(file), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + dataPath(file));
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::ordered_json::parse(replaceLoneSurrogates(text.str()));
}

std::string asJson(std::string_view s) {
  // Invalid UTF-8 (none is in the data) is shown as U+FFFD rather than thrown on.
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Problems::expectEqual(std::string_view what, const std::string& expected, const std::string& actual) {
  if (expected == actual) return;
  list_.push_back(std::string(what) + ": expected " + asJson(expected) + ", got " + asJson(actual));
}

Suite::Suite(std::string file, std::string section) : file_(std::move(file)), section_(std::move(section)) {
  const nlohmann::ordered_json listed = loadData("known-differences.json");
  for (const auto& entry : listed.at("differences")) {
    // An entry without a section applies to every section of its file.
    if (entry.at("file") != file_ || (entry.contains("section") && entry.at("section") != section_)) continue;
    known_.push_back(Known{entry.at("row").get<std::string>(), entry.at("reason").get<std::string>()});
  }
}

Suite::~Suite() {
  for (const Known& known : known_) {
    if (!known.seen) {
      ADD_FAILURE() << file_ << (section_.empty() ? "" : " (" + section_ + ")")
                    << ": known-differences.json lists a row that is not in the data: " << known.label;
    }
  }
  std::printf("wpt %s%s: %zu rows, %zu pass, %zu fail, %zu listed known differences\n", file_.c_str(),
              section_.empty() ? "" : (" (" + section_ + ")").c_str(), passed_ + failed_ + knownFailed_, passed_,
              failed_, knownFailed_);
}

void Suite::record(size_t index, const std::string& label, const Problems& problems) {
  Known* known = nullptr;
  for (Known& k : known_) {
    if (k.label == label) known = &k;
  }
  if (known) known->seen = true;
  if (problems.empty()) {
    ++passed_;
    if (known) {
      ADD_FAILURE() << file_ << " #" << index << " " << label << "\n  passes now, but known-differences.json lists it ("
                    << known->reason << "): remove the entry";
    }
    return;
  }
  if (known) {
    ++knownFailed_;
    return;
  }
  ++failed_;
  std::string details;
  for (const std::string& p : problems.list()) details += "\n  " + p;
  ADD_FAILURE() << file_ << " #" << index << " " << label << details;
}

}  // namespace ph::web::wpt
