// Runs one job on a short-lived thread with an 8 MiB stack and waits for it.
#pragma once

#include <functional>

#include "common/result.h"

namespace ph::shell {

inline constexpr size_t kContextThreadStack = 8u * 1024u * 1024u;
inline constexpr const char* kContextThreadName = "generated vantle context creation";

// Fails with "unable to create thread with 8MiB stack: <error>" when the
// thread cannot be made; otherwise returns after `job` has finished.
// `meanwhile`, when given, runs on the calling thread while `job` runs (and
// also when the thread could not be made).
Result<void> runOnContextThread(std::function<void()> job, const std::function<void()>& meanwhile = {});

}  // namespace ph::shell
