#include "shell/failure_report.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdio>
#include <string>

namespace ph::shell {

namespace {

void writeAll(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;  // a closed or broken standard error is not fatal here
    text.remove_prefix(size_t(n));
  }
}

}  // namespace

bool onProcessMainThread() { return syscall(SYS_gettid) == getpid(); }

std::string currentThreadName() {
  // The main thread is not named (that would rename the process).
  if (onProcessMainThread()) return "main";
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || !name[0]) return "<unnamed>";
  return name;
}

void writeFailureReport(std::string_view thread, std::string_view message, const char* file, int line) {
  std::string report = "thread '" + std::string(thread) + "' failed at " + file + ":" + std::to_string(line) + ":\n" +
                       std::string(message) +
                       "\nnote: run the program under gdb (`gdb -ex run --args pelorinhall`) for a backtrace\n";
  writeAll(report);
}

void failAndExit(std::string_view message, const char* file, int line) {
  writeFailureReport(currentThreadName(), message, file, line);
  std::fflush(stdout);
  _exit(kFailureStatus);
}

}  // namespace ph::shell
