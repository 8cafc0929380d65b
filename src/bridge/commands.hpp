#pragma once

#include <string_view>

#include "bridge/operation.hpp"
#include "ports/invocation.hpp"

namespace velquor::windows {
class Popouts;
class PopoutPool;
}  // namespace velquor::windows
namespace velquor::desktop {
class Alerts;
}

namespace velquor::bridge {

// What the five commands work on.
struct CommandTargets {
  windows::Popouts& popouts;
  windows::PopoutPool& pool;
  desktop::Alerts& alerts;
};

// Runs one of the shell's commands, after the access check let it through.
// Arguments are decoded in the table's order; the first missing or
// non-string key rejects the call with an error naming the key and the
// command, and no work is done. Answers null, or the array of list_charts.
// Runs on the calling thread.
Answer dispatch(std::string_view command, const nlohmann::json& args, CommandTargets& targets);

// The page events mx-open-chart and mx-open-panel: a JSON object holding the
// string "sym" or "kind". Anything else is dropped without a trace.
inline constexpr std::string_view kOpenChartEvent = "mx-open-chart";
inline constexpr std::string_view kOpenPanelEvent = "mx-open-panel";
void on_open_chart_event(std::string_view payload_json, windows::Popouts& popouts);
void on_open_panel_event(std::string_view payload_json, windows::Popouts& popouts);

}  // namespace velquor::bridge
