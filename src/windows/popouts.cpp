/*
 * Turns a chart symbol or a panel kind into a log line, a pool key, a title and a url, then logs
 * the line and passes the rest to the pool. Input that names nothing yields no request, and open()
 * drops it without a log line.
 */
#include "windows/popouts.hpp"

#include <array>

#include "base/debug_log.hpp"
#include "windows/labels.hpp"
#include "windows/normalize_sym.hpp"
#include "windows/popout_pool.hpp"

namespace velquor::windows {

namespace {

constexpr std::array<PanelKind, 4> kPanels{{
    {"movers", "scanner/movers", "Top Movers"},
    {"breakout", "scanner/breakout", "Breaking Out"},
    {"ep", "scanner/ep", "Episodic Pivots"},
    {"news", "news", "Live News"},
}};

constexpr std::string_view kTitleSuffix = " \u2014 Velquor";

}  // namespace

// The pointer leads into kPanels, which has static storage, so it stays valid after the call.
const PanelKind* find_panel(std::string_view kind) {
  for (const auto& panel : kPanels)
    if (panel.kind == kind) return &panel;
  return nullptr;
}

// Key and url are built from the normalised symbol, so "ab.c" and " AB.C" share one key and
// therefore one window; both lead to "/quote/AB.C?desktop=1&chartonly=1" on the site.
std::optional<PopoutRequest> chart_request(std::string_view site, std::string_view sym) {
  const std::string s = normalize_sym(sym);
  if (s.empty()) return std::nullopt;
  return PopoutRequest{
      .log_line = "open_chart: " + s,
      .key = std::string(kChartKeyPrefix) + s,
      .title = s + std::string(kTitleSuffix),
      .url = std::string(site) + "/quote/" + s + "?desktop=1&chartonly=1",
  };
}

std::optional<PopoutRequest> panel_request(std::string_view site, std::string_view kind) {
  const PanelKind* panel = find_panel(kind);
  if (panel == nullptr) return std::nullopt;
  return PopoutRequest{
      .log_line = "open_panel: " + std::string(kind),
      .key = std::string(kPanelKeyPrefix) + std::string(kind),
      .title = std::string(panel->title) + std::string(kTitleSuffix),
      .url = std::string(site) + "/" + std::string(panel->site_path) + "?desktop=1&panel=1",
  };
}

void Popouts::open_chart(std::string_view sym) { open(chart_request(site_, sym)); }

void Popouts::open_panel(std::string_view kind) { open(panel_request(site_, kind)); }

void Popouts::open(const std::optional<PopoutRequest>& request) {
  if (!request) return;
  log_.write(request->log_line);
  pool_.open(request->key, request->title, request->url);
}

}  // namespace velquor::windows
