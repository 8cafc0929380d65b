#pragma once

// Code of the platform is called back from C libraries (GLib, WebKit, Xlib,
// the Windows message loop) through plain function pointers. An exception
// must never unwind through those C frames, so every such callback body runs
// inside guarded(): an exception is reported as one diagnostic line naming
// the callback, and the callback returns its fallback value instead.

#include <exception>
#include <string>
#include <utility>

#include "base/diagnostics.hpp"

namespace velquor::base {

namespace detail {
// Called inside a catch block: names the exception being handled.
inline void report_escaped_exception(const char* where) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& error) {
      diagnose(std::string(where) + ": " + error.what());
    } catch (...) {
      diagnose(std::string(where) + ": unknown exception");
    }
  } catch (...) {
    // No memory even for the line.
  }
}
}  // namespace detail

template <typename Result, typename Body>
Result guarded(const char* where, Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    detail::report_escaped_exception(where);
  }
  return fallback;
}

template <typename Body>
void guarded(const char* where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    detail::report_escaped_exception(where);
  }
}

}  // namespace velquor::base
