#pragma once

#include <string_view>

namespace velquor::base {

// Marks the end of one step of the start sequence, for finding where the
// start-up time goes (scripts/bench prints the median of these marks).
//
// With VELQUOR_START_TIMELINE set to anything but "" or "0" in the
// environment, writes "velquor: start-timeline <microseconds> <step>" to
// standard error, where the time is the monotonic clock's
// (std::chrono::steady_clock, CLOCK_MONOTONIC on Linux: the clock a
// benchmark reads on its side too). Without it a call costs one test of a
// flag read from the environment once, at the first call, so the marks stay
// in the normal start at no measurable cost. A mark may be written more than
// once (a step that runs again later); the first one is the start's.
//
// Threads: any thread.
void start_step(std::string_view step) noexcept;

}  // namespace velquor::base
