/*
 * Turns one site origin string into the configuration record that other code looks up. The origin
 * is parsed and checked first, and the site, apex and dashboard addresses are then built from its
 * parsed form. These and the local blank page's address must parse before any window row is added,
 * so a caller gets either a complete record or a one-line error.
 */
#include "base/config.hpp"

#include "base/default_icon.hpp"
#include "base/window_labels.hpp"
#include "url/url.hpp"

namespace velquor::base {

namespace {

constexpr std::string_view kEmDash = "\u2014";

std::expected<url::Url, std::string> parse_site_origin(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return std::unexpected("site origin does not parse as a URL: " + std::string(text));
  const url::Url& u = *parsed;
  if (u.scheme != "https" && u.scheme != "http")
    return std::unexpected("site origin must be an http or https origin: " + std::string(text));
  if (!u.host || u.host->empty() || u.has_credentials() || u.query || u.fragment ||
      u.pathname() != "/")
    return std::unexpected("site origin must be scheme, host and optional port only: " +
                           std::string(text));
  // The origin is pasted into page scripts and the index page inside quoted
  // strings; a host with a quote, backslash or markup character would break
  // out of them, so such an origin is refused rather than escaped everywhere.
  if (u.origin().find_first_of("'\"\\<>&`") != std::string::npos)
    return std::unexpected("site origin holds a character unsafe in scripts: " + std::string(text));
  return u;
}

// The origin with one leading "www." label removed from the host.
std::string apex_host_of(const std::string& host) {
  constexpr std::string_view www = "www.";
  if (host.size() > www.size() && host.starts_with(www)) return host.substr(www.size());
  return host;
}

// Rows from here start hidden and put off loading their page until the first window's has loaded;
// only label, address and sizes differ between them.
WindowConfig pooled_window(std::string label, std::string blank, Size inner, Size min_inner) {
  return WindowConfig{
      .label = std::move(label),
      .start_kind = StartPage::Local,
      .start_address = std::move(blank),
      .title = "Velquor",
      .inner = inner,
      .min_inner = min_inner,
      .placement = Placement::Free,
      .start_state = StartState::Normal,
      .visibility = Visibility::Hidden,
      .start_load = StartLoad::AfterFirstWindow,
  };
}

}  // namespace

std::string Version::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The result points into windows, so it dangles once the record is destroyed or that vector grows.
// An unknown label gives null.
const WindowConfig* Config::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

std::expected<Config, std::string> build_config(std::string_view site_origin) {
  auto site = parse_site_origin(site_origin);
  if (!site) return std::unexpected(site.error());

  Config c;
  c.identity = Identity{
      .product_name = "Velquor",
      // The project's version, from the build (project() in CMakeLists.txt).
      .version = Version{VELQUOR_VERSION_MAJOR, VELQUOR_VERSION_MINOR, VELQUOR_VERSION_PATCH},
      .identifier = "ai.velquor.desktop",
      .package_name = "velquor-desktop",
      .description = std::string("Velquor ") + std::string(kEmDash) +
                     " live US market scanners, screeners & charts",
      .authors = "Velquor",
  };
  // Taken from the parsed form rather than the raw text, so a trailing slash in the input cannot
  // double the one in "/dashboard" below.
  c.site = site->origin();
  std::string port = site->port ? ":" + std::to_string(*site->port) : "";
  c.apex_host = apex_host_of(*site->host);
  c.apex = site->scheme + "://" + c.apex_host + port;
  c.local_scheme = "velquor-app";
  c.local_host = "localhost";
  c.local_origin = c.local_scheme + "://" + c.local_host;
  c.link_scheme = "velquor";

  const std::string dashboard = c.site + "/dashboard?desktop=1";
  if (!url::parse(dashboard)) return std::unexpected("main window address does not parse: " + dashboard);
  const std::string blank = c.local_origin + "/blank.html";
  if (!url::parse(blank)) return std::unexpected("blank page address does not parse: " + blank);
  if (!url::parse(c.apex)) return std::unexpected("apex origin does not parse: " + c.apex);

  // The main window must stay first, because the table is in creation order and the pooled rows
  // wait for the first window. Its start_load keeps the default, AtOnce.
  c.windows.push_back(WindowConfig{
      .label = std::string(kMain),
      .start_kind = StartPage::Site,
      .start_address = dashboard,
      .title = std::string("Velquor ") + std::string(kEmDash) + " Markets Terminal",
      .inner = {1440, 900},
      .min_inner = {1024, 680},
      .placement = Placement::Centred,
      .start_state = StartState::Maximised,
      .visibility = Visibility::Visible,
  });
  c.windows.push_back(pooled_window(std::string(kPooledLabels[0]), blank, {960, 640}, {380, 380}));
  c.windows.push_back(pooled_window(std::string(kPooledLabels[1]), blank, {960, 640}, {380, 380}));
  c.windows.push_back(pooled_window(std::string(kPooledLabels[2]), blank, {480, 860}, {360, 380}));

  // The pixels are a view of a function-level static array, so copies of the record can share
  // them.
  c.default_icon = Icon{kDefaultIconSize, kDefaultIconSize, default_icon_rgba()};
  c.packaging_icon_sizes = {16, 32, 48, 64, 256};
  return c;
}

std::string_view built_in_site_origin() { return VELQUOR_SITE_ORIGIN_DEFAULT; }

}  // namespace velquor::base
