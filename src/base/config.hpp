#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::base {

struct Size {
  int width = 0;
  int height = 0;
};

enum class StartPage { Site, Local };
enum class Visibility { Visible, Hidden };
enum class Placement { Free, Centred };
enum class StartState { Normal, Maximised };
// When a window loads its start page: at once, or only once the first
// window's page has loaded (sooner when the window is first used), so that
// the first page's load does not share the web process with pages nobody
// sees yet.
enum class StartLoad { AtOnce, AfterFirstWindow };

// One row of the window table. Sizes are inner sizes in logical pixels; for a
// maximised window they apply when it is restored.
struct WindowConfig {
  std::string label;
  StartPage start_kind = StartPage::Local;
  std::string start_address;  // absolute: a site address or a local-origin address
  std::string title;
  Size inner;
  Size min_inner;
  Placement placement = Placement::Free;
  StartState start_state = StartState::Normal;
  Visibility visibility = Visibility::Hidden;
  StartLoad start_load = StartLoad::AtOnce;
};

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
  std::string text() const;
};

struct Identity {
  std::string product_name;
  Version version;
  std::string identifier;  // application id: D-Bus name, desktop entry, toast sender
  std::string package_name;
  std::string description;
  std::string authors;
};

// An 8-bit RGBA image, rows top to bottom, no padding.
struct Icon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

// The built-in configuration: one read-only record, built once at start.
struct Config {
  Identity identity;
  std::string site;       // serialised site origin, e.g. "https://www.velquor.ai"
  std::string apex;       // the site origin without its leading "www." label
  std::string apex_host;  // host of apex, as the local index page shows it
  std::string local_scheme;  // scheme of the local origin serving the built-in pages
  std::string local_host;
  std::string local_origin;  // local_scheme + "://" + local_host
  std::string link_scheme;   // the deep-link scheme, "velquor"
  std::vector<WindowConfig> windows;  // in creation order
  Icon default_icon;
  std::vector<int> packaging_icon_sizes;  // square sizes of the executable's icon group

  const WindowConfig* window(std::string_view label) const;
};

// The origin the build was configured with (VELQUOR_SITE_ORIGIN).
std::string_view built_in_site_origin();

// Builds the record for a site origin. Fails with a one-line description when
// the origin is not an http(s) origin (scheme, host, optional port, nothing
// else) or when a derived address does not parse.
std::expected<Config, std::string> build_config(std::string_view site_origin);

}  // namespace velquor::base
