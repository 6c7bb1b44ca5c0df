/*
 * Turns JSON text into a Json value, or only checks that it is well formed, by handing the parser
 * an object that receives its events. The building handler keeps a stack of the containers still
 * open and puts each new value into the innermost one; a member name waits in a field until its
 * value arrives. A handler that returns false ends the parse, and the reason it stored becomes the
 * caller's error. The checking handler builds nothing and keeps only the parser's message.
 */
#include "bridge/transport/json_reader.h"

#include <string>
#include <vector>

namespace ph::bridge {

namespace {

using NumberInteger = Json::number_integer_t;
using NumberUnsigned = Json::number_unsigned_t;
using NumberFloat = Json::number_float_t;

// Builds the value; stops at the first error.
class Builder {
 public:
  explicit Builder(JsonReadOptions options) : options_(options) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(NumberInteger v) { return put(Json(v)); }
  bool number_unsigned(NumberUnsigned v) { return put(Json(v)); }
  bool number_float(NumberFloat v, const std::string&) { return put(Json(v)); }
  bool string(std::string& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    // Tested before the member's value is parsed, so `{"a":1,"a":[...]}` stops at the second `a`.
    // The stack cannot be empty here, since a name comes only inside an open object.
    if (options_.rejectRepeatedMembers && stack_.back()->contains(k)) return repeated(k);
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = ex.what();
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // Places `v` where the parser stands and returns where it landed.
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json* top = stack_.back();
    if (top->is_array()) {
      auto& arr = top->get_ref<Json::array_t&>();
      arr.push_back(std::move(v));
      return &arr.back();
    }
    auto& obj = top->get_ref<Json::object_t&>();
    // Without repeated-member refusal the last value wins, as in JavaScript.
    auto [it, inserted] = obj.insert_or_assign(std::move(key_), std::move(v));
    (void)inserted;
    return &it->second;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& container) {
    // Tested before the container is placed: with a limit of 128, the 128th nested `[` finds 127
    // entries and opens, the 129th finds 128 and is refused. Scalars take no entry and do not
    // count.
    if (stack_.size() >= options_.maxDepth) {
      error_ = "nesting deeper than " + std::to_string(options_.maxDepth) + " levels";
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  bool repeated(const std::string& k) {
    error_ = "repeated member `" + k + "`";
    return false;
  }

  JsonReadOptions options_;
  Json root_;
  // Innermost container last. The pointers lead into root_ and hold because a parent gets no new
  // element, which could move its storage, until the child above it is closed and popped.
  std::vector<Json*> stack_;
  std::string key_;
  std::string error_;
};

// Accepts everything; only errors matter.
struct Validator {
  std::string error;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(NumberInteger) { return true; }
  bool number_unsigned(NumberUnsigned) { return true; }
  bool number_float(NumberFloat, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error = ex.what();
    return false;
  }
};

}  // namespace

Result<Json> readJson(std::string_view text, JsonReadOptions options) {
  Builder builder(options);
  bool ok = false;
  try {
    // The last two arguments make text after the document an error and leave comments unaccepted.
    ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (!ok) return fail(builder.error().empty() ? "invalid JSON" : builder.error());
  // root() returns a reference, so without the move the whole tree would be copied.
  return std::move(builder.root());
}

Result<void> checkJson(std::string_view text) {
  Validator v;
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &v, Json::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (!ok) return fail(v.error.empty() ? "invalid JSON" : v.error);
  return {};
}

}  // namespace ph::bridge
