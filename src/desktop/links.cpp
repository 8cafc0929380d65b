/*
 * Turns deep links into steps on the main window. Link announcements and the arguments of later
 * launches are parsed into URLs and passed to handle_links(), which classifies each one and then
 * opens a symbol, navigates the site, shows main or does nothing. The two roads differ in
 * strictness: an announcement with one unparsable text is dropped whole, while launch arguments
 * are filtered one by one.
 */
#include "desktop/links.hpp"

#include <algorithm>
#include <array>

#include "base/debug_log.hpp"
#include "desktop/alerts.hpp"
#include "ports/window_host.hpp"
#include "windows/labels.hpp"
#include "windows/main_window.hpp"
#include "windows/normalize_sym.hpp"
#include "windows/page_scripts.hpp"

namespace velquor::desktop {

namespace {

// Entries must be lower case, since classify_link() compares them with a lower-cased host. A match
// also becomes the first part of the site path.
constexpr std::array<std::string_view, 16> kSections{
    "dashboard", "scanner",   "news",    "earnings", "watchlist", "charting",
    "screener",  "sectormap", "flows",   "favorites", "calendars", "breadth",
    "compare",   "pricing",   "investing", "etfs"};

// The host of a URL of a non-special scheme is an opaque host: the parser
// percent-encodes every non-ASCII byte, so it is pure ASCII and ASCII
// lower-casing gives the same text as full Unicode lower-casing.
std::string lower_host(const url::Url& link) {
  std::string host = link.host.value_or("");
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return host;
}

std::string trimmed_path(const url::Url& link) {
  std::string path = link.pathname();
  const auto first = path.find_first_not_of('/');
  if (first == std::string::npos) return {};
  // Only the outer slashes go: "/a/b/" has first 1 and last 3, which gives "a/b".
  const auto last = path.find_last_not_of('/');
  return path.substr(first, last - first + 1);
}

}  // namespace

bool is_section(std::string_view host) { return std::ranges::find(kSections, host) != kSections.end(); }

// The order of the tests decides. Host "quote" with path "/AAPL/" opens the symbol "AAPL"; host
// "News" with path "/today" navigates to "/news/today"; a host that is no section is itself taken
// as the symbol text.
LinkAction classify_link(const url::Url& link, std::string_view scheme) {
  if (link.scheme != scheme) return SkipLink{};
  const std::string host = lower_host(link);
  const std::string path = trimmed_path(link);
  if (host == "quote" && !path.empty()) return OpenSymbol{path};
  if (is_section(host)) return NavigateSite{path.empty() ? "/" + host : "/" + host + "/" + path};
  if (!host.empty()) return OpenSymbol{host};
  return ShowMainOnly{};
}

void Links::handle_links(std::span<const url::Url> links) {
  for (const auto& link : links) {
    std::visit(
        [this](const auto& action) {
          using A = std::decay_t<decltype(action)>;
          // A SkipLink matches no branch, so a link of another scheme does nothing.
          if constexpr (std::is_same_v<A, OpenSymbol>) {
            open_sym_in_main(action.text);
          } else if constexpr (std::is_same_v<A, NavigateSite>) {
            nav_in_main(windows_, scripts_, action.path);
          } else if constexpr (std::is_same_v<A, ShowMainOnly>) {
            windows::show_main(windows_);
          }
        },
        classify_link(link, scheme_));
  }
}

void Links::open_sym_in_main(std::string_view text) {
  const std::string sym = windows::normalize_sym(text);
  // Tested before show_main(), so that text without a symbol does not bring the window forward.
  if (sym.empty()) return;
  windows::show_main(windows_);
  if (windows_.exists(windows::kMain)) windows::eval_in_main(windows_, scripts_.open_sym(sym));
}

void Links::on_link_event(std::span<const std::string> texts) {
  std::vector<url::Url> links;
  links.reserve(texts.size());
  for (const std::string& text : texts) {
    auto parsed = url::parse(text);
    // Nothing has been acted on yet, so returning here drops the whole announcement.
    if (!parsed) return;
    links.push_back(std::move(*parsed));
  }
  handle_links(links);
}

std::optional<url::Url> Links::parse_link(std::string_view text) const {
  auto parsed = url::parse(text);
  // The comparison is exact, so scheme_ must be spelled the way the parser gives schemes.
  if (!parsed || parsed->scheme != scheme_) return std::nullopt;
  return std::move(*parsed);
}

void Links::on_second_launch(std::span<const std::string> argv) {
  std::vector<url::Url> links;
  // The program path goes through the same filter as the other arguments; what is no link is
  // passed over.
  for (const auto& arg : argv)
    if (auto link = parse_link(arg)) links.push_back(std::move(*link));
  log_.write("second launch: " + std::to_string(links.size()) + " velquor links");
  if (links.empty())
    windows::show_main(windows_);
  else
    handle_links(links);
}

std::optional<std::string> Links::current_link_of(std::span<const std::string> argv) const {
  // The parsed URL serves only as a test here; a third argument already means there is no link to
  // record.
  if (argv.size() != 2 || !parse_link(argv[1])) return std::nullopt;
  return argv[1];
}

}  // namespace velquor::desktop
