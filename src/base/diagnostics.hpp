#pragma once

#include <string_view>

namespace velquor::base {

// Writes one diagnostic line, "velquor: <message>", to standard error. This
// is how every part of the shell reports what a developer or packager should
// see and the user need not: a failed handler, a dropped notification, a web
// process that went away. The line goes out in one write, so lines of
// different threads never interleave; a failure to write is ignored.
//
// Threads: any thread.
void diagnose(std::string_view message) noexcept;

// Writes `line` exactly as given, plus a newline, in one write. For the few
// lines whose wording is fixed (the fatal start messages).
void write_error_line(std::string_view line) noexcept;

}  // namespace velquor::base
