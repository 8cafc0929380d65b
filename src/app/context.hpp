#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/config.hpp"
#include "bridge/access_control.hpp"
#include "pages/local_pages.hpp"

namespace velquor::app {

// Everything built into the program, built once before the application:
// the configuration, the access rules and the local pages.
struct Context {
  base::Config config;
  bridge::AccessControl access;
  pages::LocalPages pages;
};

// Fails with a one-line description when a built-in value does not parse.
std::expected<Context, std::string> build_context(std::string_view site_origin);

}  // namespace velquor::app
