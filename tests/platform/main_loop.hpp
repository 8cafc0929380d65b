#pragma once

// Waiting on the GLib default main context in tests: every wait is for a
// condition, with a generous deadline that only a broken program reaches.

#include <glib.h>

#include <chrono>
#include <functional>

namespace velquor::testing {

inline constexpr std::chrono::seconds kDeadline{20};

// Runs the default main context until `done` holds or the deadline passes;
// returns whether `done` holds.
inline bool run_until(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration deadline = kDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // Wakes the loop now and then, so the clock is read even when nothing
  // else happens.
  const guint ticker = g_timeout_add(25, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(ticker);
  return held;
}

}  // namespace velquor::testing
