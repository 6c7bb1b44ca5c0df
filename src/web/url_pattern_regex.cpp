// The regular expressions of UrlPattern: translated ECMAScript
// (url_pattern_translate.cpp) compiled by PCRE2 and run with work limits.
#include "web/url_pattern_internal.h"

namespace ph::web::url_pattern_detail {

namespace {

// Work limits of one match: bound the time and memory a pathological
// expression can take on a long subject. A match that hits them fails.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

// Each thread gets its own JIT stack, grown on demand up to kJitStackMax: the
// default 32 KiB stack is too small for repeated groups over long paths.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 16 * 1024 * 1024;

pcre2_jit_stack* threadJitStack(void*) {
  struct Holder {
    pcre2_jit_stack* stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    ~Holder() {
      if (stack) pcre2_jit_stack_free(stack);
    }
  };
  thread_local Holder holder;
  return holder.stack;  // nullptr falls back to PCRE2's small default stack
}

pcre2_match_context* sharedMatchContext() {
  // Created once and only read afterwards, which PCRE2 allows from any
  // number of threads.
  static pcre2_match_context* context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(c, kMatchLimit);
    pcre2_set_depth_limit(c, kDepthLimit);
    pcre2_set_heap_limit(c, kHeapLimitKiB);
    pcre2_jit_stack_assign(c, threadJitStack, nullptr);
    return c;
  }();
  return context;
}

int runMatch(const pcre2_code* code, std::string_view subject, pcre2_match_data* data) {
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data,
                     sharedMatchContext());
}

}  // namespace

Result<Regex> Regex::compile(std::string_view source, bool ignoreCase) {
  auto translated = translateRegexp(source, ignoreCase);
  if (!translated) return translated.error();
  // Unset back-references match the empty string, as in ECMAScript.
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C | PCRE2_MATCH_UNSET_BACKREF;
  if (ignoreCase) options |= PCRE2_CASELESS;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(),
                                   options, &errorCode, &errorOffset, nullptr);
  if (!code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(errorCode, buffer, sizeof buffer);
    return fail("invalid URL pattern: regular expression rejected: " +
                std::string(reinterpret_cast<const char*>(buffer)));
  }
  // The JIT is much faster on long subjects; without it the interpreter runs.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  Regex regex;
  regex.code_ = std::shared_ptr<pcre2_code>(code, CodeDeleter{});
  return regex;
}

std::optional<std::vector<std::optional<std::string>>> Regex::exec(std::string_view subject) const {
  if (!code_) return std::nullopt;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free);
  if (!data) return std::nullopt;
  int rc = runMatch(code_.get(), subject, data.get());
  if (rc <= 0) return std::nullopt;  // no match, invalid UTF-8, or a work limit reached
  uint32_t pairs = pcre2_get_ovector_count(data.get());
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  std::vector<std::optional<std::string>> groups;
  groups.reserve(pairs > 0 ? pairs - 1 : 0);
  for (uint32_t i = 1; i < pairs; ++i) {
    if (ovector[2 * i] == PCRE2_UNSET || i >= uint32_t(rc)) {
      groups.emplace_back(std::nullopt);
    } else {
      groups.emplace_back(std::string(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])));
    }
  }
  return groups;
}

bool Regex::matches(std::string_view subject) const {
  if (!code_) return false;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(pcre2_match_data_create(1, nullptr),
                                                                          &pcre2_match_data_free);
  if (!data) return false;
  // 0 means a match whose groups did not fit the one-pair vector.
  return runMatch(code_.get(), subject, data.get()) >= 0;
}

}  // namespace ph::web::url_pattern_detail
