// The access check with arbitrary names, labels and addresses:
// "<command>\n<window>\n<webview>\n<page address>".
#include <cstdlib>

#include "app/context.hpp"
#include "fuzz_input.hpp"
#include "url/url.hpp"
#include "url/url_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velquor;
  static const app::Context context = *app::build_context("https://www.velquor.ai");
  const auto f = fuzz::fields(data, size, '\n', 4);
  if (f.size() < 4) return 0;
  auto result = context.access.check(f[0], f[1], f[2], f[3]);

  // The same decision taken the long way: parse the address and match every
  // rule's pattern. The check's shortcut for site and local pages must agree.
  bool expected = false;
  const auto* rules = context.access.rules_for(f[0]);
  const auto page = url::parse(f[3]);
  if (rules != nullptr && page && (url::glob_match("main", f[1]) || url::glob_match("aux-*", f[1]))) {
    const bool local = page->scheme == context.config.local_scheme && page->host &&
                       *page->host == context.config.local_host && !page->port && !page->has_credentials();
    for (const auto& rule : *rules) {
      if (rule.context == bridge::Context::Local && local) expected = true;
      if (rule.context == bridge::Context::Remote && !local && rule.compiled->matches(*page)) expected = true;
    }
  }
  if (expected != result.has_value()) std::abort();
  if (result) {
    // Whatever was allowed came from one of the shell's windows on the site
    // or the local origin.
    const bool window_ok = f[1] == "main" || f[1].starts_with("aux-");
    if (!window_ok || result->empty()) std::abort();
  } else if (result.error().message != "Command " + std::string(f[0]) + " not allowed by ACL") {
    std::abort();
  }
  (void)context.access.opener_allows(f[3]);
  return 0;
}
