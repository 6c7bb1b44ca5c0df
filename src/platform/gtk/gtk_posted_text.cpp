// Posted script-message texts read in place: a JSCValue string of the UI
// process's script context, read through two small functions evaluated in
// that context, so that its length and any part of it are had without
// converting the whole string.
#include <glib-object.h>

#include <memory>
#include <string>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

namespace {

constexpr const char* kLengthKey = "ph-posted-text-length";
constexpr const char* kSliceKey = "ph-posted-text-slice";

// [s.slice(from, end), end]; the end moves back one unit rather than
// split a surrogate pair.
constexpr const char* kSliceSource =
    "(function (s, from, count) {"
    "  let end = Math.min(s.length, from + count);"
    "  if (end < s.length && end - 1 > from) {"
    "    const c = s.charCodeAt(end - 1);"
    "    if (c >= 0xd800 && c <= 0xdbff) end -= 1;"
    "  }"
    "  return [s.slice(from, end), end];"
    "})";

// The function `source`, made once per script context and kept with it.
JSCValue* contextFunction(JSCContext* context, const char* key, const char* source) {
  auto* fn = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), key));
  if (fn) return fn;
  fn = jsc_context_evaluate(context, source, -1);
  g_object_set_data_full(G_OBJECT(context), key, fn, g_object_unref);
  return fn;
}

class JscPostedText final : public PostedText {
 public:
  explicit JscPostedText(JSCValue* value) : value_(JSC_VALUE(g_object_ref(value))) {
    JSCContext* context = jsc_value_get_context(value_);
    slice_ = JSC_VALUE(g_object_ref(contextFunction(context, kSliceKey, kSliceSource)));
    JSCValue* lengthOf = contextFunction(context, kLengthKey, "(function (s) { return s.length; })");
    JSCValue* length = jsc_value_function_call(lengthOf, JSC_TYPE_VALUE, value_, G_TYPE_NONE);
    length_ = length && jsc_value_is_number(length) ? static_cast<std::size_t>(jsc_value_to_double(length)) : 0;
    if (length) g_object_unref(length);
  }
  ~JscPostedText() override {
    g_object_unref(slice_);
    g_object_unref(value_);
  }
  JscPostedText(const JscPostedText&) = delete;
  JscPostedText& operator=(const JscPostedText&) = delete;

  std::size_t length() const override { return length_; }

  std::size_t read(std::size_t from, std::size_t count, std::string& out) const override {
    if (from >= length_) return length_;
    JSCValue* result = jsc_value_function_call(slice_, JSC_TYPE_VALUE, value_, G_TYPE_DOUBLE, double(from),
                                               G_TYPE_DOUBLE, double(count < 2 ? 2 : count), G_TYPE_NONE);
    if (!result) return length_;
    std::size_t end = length_;
    JSCValue* part = jsc_value_object_get_property_at_index(result, 0);
    JSCValue* next = jsc_value_object_get_property_at_index(result, 1);
    if (part && jsc_value_is_string(part)) {
      gsize size = 0;
      GBytes* bytes = jsc_value_to_string_as_bytes(part);
      const char* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
      if (data) out.append(data, size);
      if (bytes) g_bytes_unref(bytes);
    }
    if (next && jsc_value_is_number(next)) end = static_cast<std::size_t>(jsc_value_to_double(next));
    if (part) g_object_unref(part);
    if (next) g_object_unref(next);
    g_object_unref(result);
    // Never stand still: a read always moves on.
    return end > from ? end : length_;
  }

 private:
  JSCValue* value_;
  JSCValue* slice_;
  std::size_t length_ = 0;
};

}  // namespace

std::shared_ptr<const PostedText> postedText(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return nullptr;
  return std::make_shared<JscPostedText>(value);
}

}  // namespace ph::platform::gtk
