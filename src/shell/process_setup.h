// Process set-up before any of the program's own work.
#pragma once

namespace ph::shell {

// Points closed standard streams at /dev/null (aborts when it cannot be
// opened) and ignores SIGPIPE.
void setUpProcess();

}  // namespace ph::shell
