#pragma once

#include <array>
#include <string_view>

// The labels of the shell's four windows, spelled here only.

namespace velquor::base {

inline constexpr std::string_view kMain = "main";
// The prefix that marks a pooled pop-out window.
inline constexpr std::string_view kPooledPrefix = "aux-";
// The pooled windows, in the order the pool tries them.
inline constexpr std::array<std::string_view, 3> kPooledLabels{"aux-1", "aux-2", "aux-3"};

inline bool is_pooled(std::string_view label) { return label.starts_with(kPooledPrefix); }

// Whether a window's page keeps its timers' pace while the window is hidden.
// The main window's page does: the shell stays in the tray so that the
// site's alerts keep coming, and the site checks its alert conditions on
// timers, which an engine slows down on hidden pages. The pooled windows'
// hidden pages show nothing anyone waits for, so they keep the engine's
// thrifty default.
inline bool keeps_pace_when_hidden(std::string_view label) { return label == kMain; }

// Content keys name what a pop-out shows: "chart:<SYM>" or "panel:<kind>".
inline constexpr std::string_view kChartKeyPrefix = "chart:";
inline constexpr std::string_view kPanelKeyPrefix = "panel:";

}  // namespace velquor::base
