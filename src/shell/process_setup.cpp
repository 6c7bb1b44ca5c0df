#include "shell/process_setup.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace ph::shell {

void setUpProcess() {
  int devNull = -1;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (devNull >= 0 && fd != STDIN_FILENO) {
      // Output and error share the descriptor already opened for an earlier stream.
      if (dup2(devNull, fd) < 0) std::abort();
      continue;
    }
    int opened = open("/dev/null", O_RDWR);
    if (opened < 0) std::abort();
    if (opened != fd) {  // the lowest free descriptor is normally `fd` itself
      if (dup2(opened, fd) < 0) std::abort();
      close(opened);
    }
    devNull = fd;
  }
  std::signal(SIGPIPE, SIG_IGN);
  // The main thread keeps its name: naming it would rename the process in
  // ps, top and the kernel log. The failure report calls it "main".
}

}  // namespace ph::shell
