#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "url/url.hpp"

namespace velquor::ports {
class WindowHost;
}
namespace velquor::base {
class DebugLog;
}
namespace velquor::windows {
class PageScripts;
}

namespace velquor::desktop {

// What one link asks for.
struct SkipLink {};
struct OpenSymbol {
  std::string text;  // not yet normalised
};
struct NavigateSite {
  std::string path;  // site path beginning with "/"
};
struct ShowMainOnly {};
using LinkAction = std::variant<SkipLink, OpenSymbol, NavigateSite, ShowMainOnly>;

// The sixteen site sections a link host may name.
bool is_section(std::string_view host);

// Classifies a parsed link of the deep-link scheme.
LinkAction classify_link(const url::Url& link, std::string_view scheme);

// Deep links and later launches. Threads: the main thread (the platform
// delivers both roads there); every window step only queues work.
class Links {
 public:
  Links(ports::WindowHost& windows, const windows::PageScripts& scripts,
        const base::DebugLog& log, std::string scheme)
      : windows_(windows), scripts_(scripts), log_(log), scheme_(std::move(scheme)) {}

  // Handles each link in order, independently of the others.
  void handle_links(std::span<const url::Url> links);

  // Brings main forward and opens a symbol there; does nothing at all when
  // the text normalises to no symbol.
  void open_sym_in_main(std::string_view text);

  // A link announcement: URL texts, acted on all or nothing.
  void on_link_event(std::span<const std::string> texts);

  // A later launch's arguments (program path first): its links, or main.
  void on_second_launch(std::span<const std::string> argv);

  // The link a first launch records: set only when the arguments are exactly
  // the program path and one URL of the deep-link scheme, kept as given.
  std::optional<std::string> current_link_of(std::span<const std::string> argv) const;

 private:
  std::optional<url::Url> parse_link(std::string_view text) const;

  ports::WindowHost& windows_;
  const windows::PageScripts& scripts_;
  const base::DebugLog& log_;
  std::string scheme_;
};

}  // namespace velquor::desktop
