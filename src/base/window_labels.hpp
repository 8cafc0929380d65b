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

// Content keys name what a pop-out shows: "chart:<SYM>" or "panel:<kind>".
inline constexpr std::string_view kChartKeyPrefix = "chart:";
inline constexpr std::string_view kPanelKeyPrefix = "panel:";

}  // namespace velquor::base
