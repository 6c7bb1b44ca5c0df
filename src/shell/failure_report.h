// The standard failure report: a line naming the failing thread and source
// position, the message, and a hint; then the process ends with status 101.
#pragma once

#include <source_location>
#include <string_view>

namespace ph::shell {

inline constexpr int kFailureStatus = 101;

// Writes the report to standard error; a failed write is ignored.
void writeFailureReport(std::string_view thread, std::string_view message,
                        std::source_location where = std::source_location::current());

[[noreturn]] void failAndExit(std::string_view message,
                              std::source_location where = std::source_location::current());

// The name of the calling thread ("main" for the main thread).
std::string currentThreadName();

}  // namespace ph::shell
