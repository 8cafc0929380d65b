#pragma once

#include <array>
#include <string_view>

#include "ports/tray.hpp"

namespace velquor::desktop {

using ports::MenuEntry;
using ports::MenuEntryKind;

inline constexpr std::string_view kTrayId = "velquor-tray";
inline constexpr std::string_view kTrayTooltip = "Velquor \u2014 Markets Terminal";

inline constexpr std::array<MenuEntry, 5> kTrayMenu{{
    {MenuEntryKind::Item, "open", "Open Velquor"},
    {MenuEntryKind::Item, "scanners", "Market Scanners"},
    {MenuEntryKind::Item, "news", "Live News"},
    {MenuEntryKind::Separator, "", ""},
    {MenuEntryKind::Item, "quit", "Quit Velquor"},
}};

}  // namespace velquor::desktop
