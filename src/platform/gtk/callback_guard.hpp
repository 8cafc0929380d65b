#pragma once

// GLib and WebKit call back into this folder through C function pointers. An
// exception must never unwind through those C frames, so every callback body
// runs inside guarded(): an exception is reported on standard error and the
// callback returns its fallback value instead.

#include <cstdio>
#include <exception>
#include <utility>

namespace velquor::platform::gtk {

template <typename Result, typename Body>
Result guarded(const char* where, Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velquor: %s: %s\n", where, error.what());
  } catch (...) {
    std::fprintf(stderr, "velquor: %s: unknown exception\n", where);
  }
  return fallback;
}

template <typename Body>
void guarded(const char* where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velquor: %s: %s\n", where, error.what());
  } catch (...) {
    std::fprintf(stderr, "velquor: %s: unknown exception\n", where);
  }
}

}  // namespace velquor::platform::gtk
