// The standard failure report: a line naming the failing thread and source
// position, the message, and a hint; then the process ends with status 101.
#pragma once

#include <string>
#include <string_view>

namespace ph::shell {

inline constexpr int kFailureStatus = 101;

// Writes the report to standard error; a failed write is ignored.
// The position defaults to the caller's (__builtin_FILE/__builtin_LINE work
// in both GCC and clang, where std::source_location does not with clang 14).
void writeFailureReport(std::string_view thread, std::string_view message, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE());

[[noreturn]] void failAndExit(std::string_view message, const char* file = __builtin_FILE(),
                              int line = __builtin_LINE());

// The name of the calling thread ("main" for the main thread).
std::string currentThreadName();

// Whether the caller runs on the process's main thread.
bool onProcessMainThread();

}  // namespace ph::shell
