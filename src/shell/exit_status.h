// The status the process ends with for a requested exit code.
#pragma once

namespace ph::shell {

// The operating system keeps only the low 8 bits of an exit status, so a
// code such as 256 or -2147483648 would reach the caller as 0, success.
// Such a code ends with 1 instead; every other code keeps its low 8 bits
// (what the system would report anyway).
int processExitStatus(int requestedCode);

}  // namespace ph::shell
