// Process set-up before any of the program's own work.
#pragma once


namespace ph::shell {

// Points closed standard streams at /dev/null (aborts when it cannot be
// opened), ignores SIGPIPE and names the calling thread "main".
void setUpProcess();

}  // namespace ph::shell
