// The regular expressions of UrlPattern: translated ECMAScript
// (url_pattern_translate.cpp) compiled by PCRE2 and run with work limits.
#include "web/url_pattern/url_pattern_internal.h"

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

// The translator's callout "(?C{n})" on leaving a quantified group: the
// iteration fails when it ends where it started, that is where the empty
// group n was captured on entry (ECMAScript refuses empty iterations).
int refuseEmptyIteration(pcre2_callout_block* block, void*) {
  if (block->callout_string == nullptr) return 0;
  uint32_t group = 0;
  for (PCRE2_SIZE i = 0; i < block->callout_string_length; ++i) {
    group = group * 10 + uint32_t(block->callout_string[i] - '0');
  }
  if (group == 0 || group >= block->capture_top) return 0;
  return block->offset_vector[2 * group] == block->current_position ? 1 : 0;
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
    pcre2_set_callout(c, refuseEmptyIteration, nullptr);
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
  const std::string& pattern = translated->pattern;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &errorCode,
                                   &errorOffset, nullptr);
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
  regex.groups_ = std::make_shared<const std::vector<uint32_t>>(std::move(translated->pcreNumbers));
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
  groups.reserve(groups_->size());
  for (uint32_t i : *groups_) {
    if (i >= pairs || i >= uint32_t(rc) || ovector[2 * i] == PCRE2_UNSET) {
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
