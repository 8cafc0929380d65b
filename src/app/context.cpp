/*
 * Builds the configuration first, as the access rules and local pages are made from it, and moves
 * it only afterwards; the first error ends the build.
 */
#include "app/context.hpp"

namespace velquor::app {

std::expected<Context, std::string> build_context(std::string_view site_origin) {
  auto config = base::build_config(site_origin);
  if (!config) return std::unexpected(config.error());
  auto access = bridge::AccessControl::build(*config);
  if (!access) return std::unexpected(access.error());
  auto pages = pages::LocalPages::build(*config);
  return Context{std::move(*config), std::move(*access), std::move(pages)};
}

}  // namespace velquor::app
