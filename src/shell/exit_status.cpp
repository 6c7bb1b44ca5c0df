/*
 * Maps a requested code onto 0 to 255, keeping nonzero codes nonzero.
 */
#include "shell/exit_status.h"

namespace ph::shell {

int processExitStatus(int requestedCode) {
  int lowBits = static_cast<int>(static_cast<unsigned>(requestedCode) & 0xFFu);
  // 512 masks to 0 and returns 1; -1 gives 255.
  if (requestedCode != 0 && lowBits == 0) return 1;
  return lowBits;
}

}  // namespace ph::shell
