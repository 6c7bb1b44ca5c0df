// Waiting in the GTK contract tests: the main loop runs until a condition
// holds or a deadline passes; nothing sleeps for a fixed time.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace ph::platform::gtk {

// Runs the default main context until `done` holds or `limit` has passed;
// returns `done()`. A periodic wake-up keeps the loop from blocking forever
// when nothing else happens.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  guint wake = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  return done();
}

}  // namespace ph::platform::gtk
