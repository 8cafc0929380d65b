// The shell's windows and their web views: state read back from the desktop,
// maximise and always-on-top. Only the windows of the shell's window table
// are reached; a window is named by its label, the caller's own by default.
#include "base/config.hpp"
#include "bridge/kinds.hpp"
#include "bridge/operation_targets.hpp"
#include "ports/desktop_windows.hpp"

namespace velquor::bridge {
namespace {

using nlohmann::json;
using ports::DesktopWindows;
using ports::WindowFacts;

// Small builders that fix the JSON form of positions and sizes, so that windows, monitors and web
// views answer alike.
json point(int x, int y) { return {{"x", x}, {"y", y}}; }
json size(int width, int height) { return {{"width", width}, {"height", height}}; }
json rect(const ports::Rect& r) { return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }
// The full geometry is split into "position" and "size", while the work area stays one flat
// rectangle with all four numbers.
json monitor(const ports::Monitor& m) {
  return {{"name", m.name},
          {"position", point(m.geometry.x, m.geometry.y)},
          {"size", size(m.geometry.width, m.geometry.height)},
          {"work_area", rect(m.work_area)},
          {"scale_factor", m.scale_factor},
          {"primary", m.primary}};
}

// A returned pointer is never null, so callers test only the expected and then use it directly.
std::expected<DesktopWindows*, Error> desktop(const OperationCall& call) {
  if (call.targets.windows == nullptr) return std::unexpected(not_installed("window"));
  return call.targets.windows;
}

// The label a call names: "label" if given, else the caller's own window.
std::expected<std::string, Error> label_of(const OperationCall& call) {
  // The label is checked against the window table even when it is the caller's own. Being in the
  // table does not mean the window is open; callers find that out from the port and report it as a
  // separate failure.
  auto given = call.arguments().optional_text("label");
  if (!given) return std::unexpected(given.error());
  std::string label = given->value_or(call.caller.window_label);
  if (call.targets.config.window(label) == nullptr)
    return std::unexpected(bad_argument(call.name, "label", "no shell window for key"));
  return label;
}

// The shared path of the operations that read one fact. It fails in a fixed order: no windows
// port, bad label, window not open.
std::expected<WindowFacts, Error> facts(const OperationCall& call) {
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  auto label = label_of(call);
  if (!label) return std::unexpected(label.error());
  // Asked anew on every call and not cached, so the answer follows changes the user makes on the
  // desktop.
  auto found = (*windows)->window(*label);
  if (!found) return std::unexpected(failed("window " + *label + " is not open"));
  return *found;
}

template <class Read>
Answer read(OperationCall& call, Read read_fact) {
  // The reader runs only on facts that were found, so it needs no error path of its own.
  auto f = facts(call);
  if (!f) return std::unexpected(f.error());
  return read_fact(*f);
}

// Defines a whole handler from one expression over f. The lambda's return type is spelled out as
// json so that text, numbers, booleans and objects all pass through read() in the same way.
#define VELQUOR_FACT(fn, expr) \
  Answer fn(OperationCall& call) { return read(call, [](const WindowFacts& f) -> json { return expr; }); }

// Each line adds a handler that must also be listed in kWindow below. current_monitor tests the
// optional monitor first, and answers null for a window that is on none.
VELQUOR_FACT(title, f.title)
VELQUOR_FACT(theme, f.theme == ports::Theme::Dark ? "dark" : "light")
VELQUOR_FACT(inner_position, point(f.inner.x, f.inner.y))
VELQUOR_FACT(outer_position, point(f.outer.x, f.outer.y))
VELQUOR_FACT(inner_size, size(f.inner.width, f.inner.height))
VELQUOR_FACT(outer_size, size(f.outer.width, f.outer.height))
VELQUOR_FACT(scale_factor, f.scale_factor)
VELQUOR_FACT(current_monitor, f.monitor ? monitor(*f.monitor) : json(nullptr))
VELQUOR_FACT(is_visible, f.visible)
VELQUOR_FACT(is_focused, f.focused)
VELQUOR_FACT(is_maximized, f.maximized)
VELQUOR_FACT(is_minimized, f.minimized)
VELQUOR_FACT(is_fullscreen, f.fullscreen)
VELQUOR_FACT(is_decorated, f.decorated)
VELQUOR_FACT(is_resizable, f.resizable)
VELQUOR_FACT(is_closable, f.closable)
VELQUOR_FACT(is_maximizable, f.maximizable)
VELQUOR_FACT(is_minimizable, f.minimizable)
VELQUOR_FACT(is_always_on_top, f.always_on_top)
VELQUOR_FACT(is_enabled, f.enabled)
#undef VELQUOR_FACT

Answer primary_monitor(OperationCall& call) {
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  // Kept in a local because the list is used twice: for the search and for the fallback.
  const auto all = (*windows)->monitors();
  for (const auto& m : all)
    if (m.primary) return monitor(m);
  // When no monitor is marked primary the first one stands in, and null is answered only when
  // there are none at all.
  return all.empty() ? json(nullptr) : monitor(all.front());
}

// Keeps the port's order; with no monitors the answer is an empty array, not null.
Answer available_monitors(OperationCall& call) {
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  json list = json::array();
  for (const auto& m : (*windows)->monitors()) list.push_back(monitor(m));
  return list;
}

Answer monitor_from_point(OperationCall& call) {
  // Both coordinates are required and are read before the port is checked, so a missing "y" is
  // reported as an argument error in any setup.
  auto x = call.arguments().integer("x");
  if (!x) return std::unexpected(x.error());
  auto y = call.arguments().integer("y");
  if (!y) return std::unexpected(y.error());
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  for (const auto& m : (*windows)->monitors()) {
    const auto& g = m.geometry;
    // The left and top edges belong to the monitor, the right and bottom ones do not. With x 0 and
    // width 1920 it covers 0 to 1919, and 1920 falls to a neighbour that starts there. Where
    // monitors overlap, the first in the list wins.
    if (*x >= g.x && *x < g.x + g.width && *y >= g.y && *y < g.y + g.height) return monitor(m);
  }
  // A point in a gap or outside the desktop is a normal answer, not a failure.
  return nullptr;
}

Answer cursor_position(OperationCall& call) {
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  auto at = (*windows)->cursor_position();
  // No known position answers null, so a page must be ready for that instead of a point.
  if (!at) return nullptr;
  return point(at->x, at->y);
}

// The shell's windows that exist, in the window table's order.
Answer list(OperationCall& call) {
  // Goes through the window table and asks the port about each row, so configured windows that are
  // not open at the moment are left out.
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  json labels = json::array();
  for (const auto& row : call.targets.config.windows)
    if ((*windows)->window(row.label)) labels.push_back(row.label);
  return labels;
}

// Answered from the call itself, so it works without a windows port.
Answer current(OperationCall& call) { return call.caller.window_label; }

// Answers null and not the new state; a page that needs it has to ask window.is_maximized.
Answer toggle_maximize(OperationCall& call) {
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  auto label = label_of(call);
  if (!label) return std::unexpected(label.error());
  if (!(*windows)->toggle_maximize(*label)) return std::unexpected(failed("window " + *label + " is not open"));
  return nullptr;
}

// Takes the wanted state instead of flipping it, so repeating a call asks for the same result.
// "on" is required and is read before anything else, while "label" may be left out.
Answer set_always_on_top(OperationCall& call) {
  auto on = call.arguments().flag("on");
  if (!on) return std::unexpected(on.error());
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  auto label = label_of(call);
  if (!label) return std::unexpected(label.error());
  if (!(*windows)->set_always_on_top(*label, *on))
    return std::unexpected(failed("window " + *label + " is not open"));
  return nullptr;
}

// ---- web views: one per window, labelled like it ----

Answer webview_list(OperationCall& call) {
  // Follows the same rule as list(). Since a view carries its window's label, "label" and "window"
  // hold the same text in each entry.
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  json views = json::array();
  for (const auto& row : call.targets.config.windows)
    if ((*windows)->window(row.label)) views.push_back({{"label", row.label}, {"window", row.label}});
  return views;
}

// Uses the caller's web view label, where current() uses the window label.
Answer webview_current(OperationCall& call) { return call.caller.webview_label; }

// The counterpart of facts() for web views, failing in the same order, with a message that speaks
// of the view.
std::expected<ports::Rect, Error> bounds(const OperationCall& call) {
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  auto label = label_of(call);
  if (!label) return std::unexpected(label.error());
  auto found = (*windows)->webview_bounds(*label);
  if (!found) return std::unexpected(failed("web view " + *label + " is not open"));
  return *found;
}

// Position and size are two separate operations on the same rectangle; each call reads it afresh,
// so a resize between them can show in one and not in the other.
Answer webview_position(OperationCall& call) {
  auto b = bounds(call);
  if (!b) return std::unexpected(b.error());
  return point(b->x, b->y);
}

Answer webview_size(OperationCall& call) {
  auto b = bounds(call);
  if (!b) return std::unexpected(b.error());
  return size(b->width, b->height);
}

// label_of() would accept any window in the table, so the comparison with the caller's label has
// to come before the port is touched.
Answer toggle_inspector(OperationCall& call) {
  auto windows = desktop(call);
  if (!windows) return std::unexpected(windows.error());
  auto label = label_of(call);
  if (!label) return std::unexpected(label.error());
  // Developer tools over another window's page would let one page read
  // another's; a page inspects itself only.
  if (*label != call.caller.window_label)
    return std::unexpected(failed("a page opens the inspector of its own view only"));
  // The test below is for a missing result, not for false: an inspector reported as closed is
  // still a success and answers false.
  auto open = (*windows)->toggle_inspector(*label);
  if (!open) return std::unexpected(failed("web view " + *label + " is not open"));
  return *open;
}

// Window operations become reachable by being listed here. Names are plain text matched to
// function addresses, so a wrong pairing still compiles.
constexpr Operation kWindow[] = {
    {"window.title", &title},
    {"window.theme", &theme},
    {"window.inner_position", &inner_position},
    {"window.outer_position", &outer_position},
    {"window.inner_size", &inner_size},
    {"window.outer_size", &outer_size},
    {"window.scale_factor", &scale_factor},
    {"window.current_monitor", &current_monitor},
    {"window.primary_monitor", &primary_monitor},
    {"window.available_monitors", &available_monitors},
    {"window.monitor_from_point", &monitor_from_point},
    {"window.cursor_position", &cursor_position},
    {"window.list", &list},
    {"window.current", &current},
    {"window.is_visible", &is_visible},
    {"window.is_focused", &is_focused},
    {"window.is_maximized", &is_maximized},
    {"window.is_minimized", &is_minimized},
    {"window.is_fullscreen", &is_fullscreen},
    {"window.is_decorated", &is_decorated},
    {"window.is_resizable", &is_resizable},
    {"window.is_closable", &is_closable},
    {"window.is_maximizable", &is_maximizable},
    {"window.is_minimizable", &is_minimizable},
    {"window.is_always_on_top", &is_always_on_top},
    {"window.is_enabled", &is_enabled},
    {"window.toggle_maximize", &toggle_maximize},
    {"window.set_always_on_top", &set_always_on_top},
};

// Kept apart from kWindow because these belong to a kind of their own.
constexpr Operation kWebview[] = {
    {"webview.list", &webview_list},
    {"webview.current", &webview_current},
    {"webview.position", &webview_position},
    {"webview.size", &webview_size},
    {"webview.toggle_inspector", &toggle_inspector},
};

}  // namespace

// Windows and web views are separate kinds, with "allow-windows" here and "allow-webviews" below,
// so an operation moved between the tables changes the kind it falls under.
const Kind& window_kind() {
  static const Kind kind{"window", "allow-windows", kWindow};
  return kind;
}

// Like window_kind(), created on first use and returned by reference from then on.
const Kind& webview_kind() {
  static const Kind kind{"webview", "allow-webviews", kWebview};
  return kind;
}

}  // namespace velquor::bridge
