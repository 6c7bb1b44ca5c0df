#include "shell/failure_report.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdio>
#include <string>

#include "web/log_line.h"

namespace ph::shell {

bool onProcessMainThread() { return syscall(SYS_gettid) == getpid(); }

std::string currentThreadName() {
  // The main thread is not named (that would rename the process).
  if (onProcessMainThread()) return "main";
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || !name[0]) return "<unnamed>";
  return name;
}

void writeFailureReport(std::string_view thread, std::string_view message, const char* file, int line) {
  // The message may carry outside text (a folder's name, a system error):
  // each line is escaped and bounded. A failed write is not fatal here.
  const std::string position =
      "thread '" + std::string(thread) + "' failed at " + file + ":" + std::to_string(line) + ":";
  web::writeLogLines(
      {position, message, "note: run the program under gdb (`gdb -ex run --args pelorinhall`) for a backtrace"});
}

void failAndExit(std::string_view message, const char* file, int line) {
  writeFailureReport(currentThreadName(), message, file, line);
  std::fflush(stdout);
  _exit(kFailureStatus);
}

}  // namespace ph::shell
