#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ports/invocation.hpp"
#include "url/url.hpp"
#include "url/url_pattern.hpp"

namespace velquor::base {
struct Config;
}

namespace velquor::bridge {

// A shell command with the permissions that name it.
struct CommandPermission {
  std::string_view command;
  std::string_view allow;
  std::string_view deny;
};

inline constexpr std::array<CommandPermission, 5> kCommandPermissions{{
    {"close_charts", "allow-close-charts", "deny-close-charts"},
    {"list_charts", "allow-list-charts", "deny-list-charts"},
    {"mx_toast", "allow-mx-toast", "deny-mx-toast"},
    {"open_chart", "allow-open-chart", "deny-open-chart"},
    {"open_panel", "allow-open-panel", "deny-open-panel"},
}};

// The operations of the bridge itself that the page API uses, granted like
// the shell's commands.
namespace builtin {
inline constexpr std::string_view kEmit = "event.emit";
inline constexpr std::string_view kCurrentLink = "link.current";
inline constexpr std::string_view kOpen = "opener.open";
}  // namespace builtin

// The one grant, "site-access": windows main and aux-*, local pages, and the
// site under both of its origins. Its permissions are the commands'
// allow-permissions and the permissions of the operation kinds
// (operation_registry.hpp); no deny-permission is granted, so there is no
// deny table.
struct Grant {
  std::string_view name;
  std::vector<std::string> window_patterns;
  std::vector<std::string> remote_patterns;
  bool local_pages;
  std::vector<std::string_view> permissions;  // in the order the table is built
};

enum class Context { Local, Remote };

// One resolved rule of a command.
struct Rule {
  Context context;
  std::string url_pattern;  // for Remote
  std::optional<url::UrlPattern> compiled;  // for Remote
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  // For a remote pattern of the form "<origin>/*": "<origin>/", else empty.
  std::string origin_prefix = {};
};

// Which pages may call what. Built once from the configuration; read-only
// afterwards, so check() may run on any thread concurrently.
class AccessControl {
 public:
  // Builds the table from the operation registry: every granted operation
  // gets the three rules once per permission that grants it. Fails with a
  // description when a pattern of the grant does not parse.
  static std::expected<AccessControl, std::string> build(const base::Config& config);

  const Grant& grant() const { return grant_; }
  const std::vector<Rule>* rules_for(std::string_view command) const;
  std::size_t command_count() const { return allow_.size(); }

  // Allows or refuses a call. The page address must be the engine's record
  // of the calling document, never a value the page supplied. On success,
  // the indices of the matching rules in rules_for(command).
  std::expected<std::vector<std::size_t>, Error> check(std::string_view command,
                                                       std::string_view window_label,
                                                       std::string_view webview_label,
                                                       std::string_view page_url) const;

  // The opener's global scope: the addresses it may hand to the desktop.
  bool opener_allows(std::string_view address) const;

  static Error refusal(std::string_view command);

 private:
  // Transparent hashing, so that looking a command up allocates nothing.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  bool is_local(const url::Url& page) const;
  std::optional<Context> context_by_prefix(const std::vector<Rule>& rules,
                                           std::string_view page_url) const;
  bool window_matches(const Rule& rule, std::string_view window, std::string_view webview) const;

  Grant grant_;
  std::unordered_map<std::string, std::vector<Rule>, NameHash, std::equal_to<>> allow_;
  std::vector<url::UrlPattern> opener_scope_;
  std::string local_scheme_;
  std::string local_host_;
  std::string local_prefix_;  // "<local origin>/"
};

}  // namespace velquor::bridge
