/*
 * Starts a thread with a fixed stack size, lets the caller work meanwhile, then joins it.
 */
#include "shell/context_thread.h"

#include <pthread.h>
#include <cstring>
#include <string>

namespace ph::shell {

namespace {

void* threadMain(void* arg) {
  // Linux keeps the first 15 bytes of a thread name.
  pthread_setname_np(pthread_self(), std::string(kContextThreadName).substr(0, 15).c_str());
  (*static_cast<std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

Result<void> runOnContextThread(std::function<void()> job, const std::function<void()>& meanwhile) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  // The thread gets a pointer to this frame's job, which stays valid because the join below comes
  // before the return.
  int rc = pthread_create(&thread, &attr, threadMain, &job);
  pthread_attr_destroy(&attr);
  if (meanwhile) meanwhile();
  // Checked after meanwhile, which runs either way; returning here avoids joining a thread that
  // was never created.
  if (rc != 0) return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace ph::shell
