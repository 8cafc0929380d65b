#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquor::base {
class DebugLog;
}

namespace velquor::windows {

class PopoutPool;

// A pop-out request turned into what the pool needs.
struct PopoutRequest {
  std::string log_line;
  std::string key;
  std::string title;
  std::string url;
};

struct PanelKind {
  std::string_view kind;
  std::string_view site_path;
  std::string_view title;
};

// The four panels, matched exactly and case-sensitively by kind.
const PanelKind* find_panel(std::string_view kind);

// nullopt when the symbol normalises to nothing.
std::optional<PopoutRequest> chart_request(std::string_view site, std::string_view sym);
// nullopt when the kind is not one of the four panels.
std::optional<PopoutRequest> panel_request(std::string_view site, std::string_view kind);

// Chart and panel pop-outs. Threads: any thread.
class Popouts {
 public:
  Popouts(std::string site, PopoutPool& pool, const base::DebugLog& log)
      : site_(std::move(site)), pool_(pool), log_(log) {}

  void open_chart(std::string_view sym);
  void open_panel(std::string_view kind);

 private:
  void open(const std::optional<PopoutRequest>& request);

  std::string site_;
  PopoutPool& pool_;
  const base::DebugLog& log_;
};

}  // namespace velquor::windows
