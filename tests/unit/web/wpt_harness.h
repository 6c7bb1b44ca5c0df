// Runs the web-platform-tests data in tests/wpt/ as GoogleTest checks: one
// test per data file (or section), whose failures name each row by its index
// in the file and its inputs. Rows listed in tests/wpt/known-differences.json
// must fail (with the listed reason), every other row must pass.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ph::web::wpt {

// Reads tests/wpt/<file> of the source tree.
nlohmann::ordered_json loadData(std::string_view file);

// A JSON string literal of `s` (quotes and escapes), for row labels.
std::string asJson(std::string_view s);

// The mismatches of one row, as "what: expected X, got Y" lines.
class Problems {
 public:
  void expectEqual(std::string_view what, const std::string& expected, const std::string& actual);
  void add(std::string problem) { list_.push_back(std::move(problem)); }
  bool empty() const { return list_.empty(); }
  const std::vector<std::string>& list() const { return list_; }

 private:
  std::vector<std::string> list_;
};

// The bookkeeping of one suite: `file` names the data file and `section`
// (may be empty) the part of it or the way it is checked, as keyed in
// known-differences.json.
// Finishing (the destructor) reports listed rows that were never seen and
// prints a one-line summary.
class Suite {
 public:
  Suite(std::string file, std::string section = {});
  ~Suite();
  Suite(const Suite&) = delete;
  Suite& operator=(const Suite&) = delete;

  // Records row `index` (its position in the data file) with its label.
  void record(size_t index, const std::string& label, const Problems& problems);

 private:
  struct Known {
    std::string label;
    std::string reason;
    bool seen = false;
  };
  std::string file_;
  std::string section_;
  std::vector<Known> known_;
  size_t passed_ = 0, failed_ = 0, knownFailed_ = 0;
};

}  // namespace ph::web::wpt
