#pragma once

#include <webkit2/webkit2.h>

namespace velquor::platform::gtk {

// The engine's memory bounds for a shell that lives in the tray for days.
//
// The engine sizes its caches and its memory-pressure thresholds for a
// browser on this machine: with its defaults, a web process starts
// releasing memory only above a third of min(3 GiB, RAM), which the shell's
// one web process (four windows of one site) never reaches, so whatever
// the engine keeps after a navigation or a burst of bridge calls stays.
// Here:
// - the cache model is the document browser's: the same page and disk
//   caches, but a dead-resource cache a quarter of the web browser's;
// - the web process releases what it can drop without cost to the pages
//   (dead resources, font and style caches, free heap pages) whenever its
//   private memory is above 256 MiB, checked every 10 s, and only above
//   400 MiB also what costs (compiled code, the back/forward cache). It is
//   never killed for its size. The first mark lies above what the four
//   windows of the site hold in ordinary use (about 100 MiB with the
//   dashboard alone, 200 MiB with three charts shown): below it, every check
//   threw away caches and heap pages that the next page then had to build
//   and fault in again, which made a pop-out's load slower;
// - the network process does the same above a third of 128 MiB.
namespace engine_memory {
inline constexpr guint kWebProcessLimitMiB = 512;
inline constexpr double kWebProcessConservative = 0.5;
inline constexpr double kWebProcessStrict = 0.8;
inline constexpr double kWebProcessPollSeconds = 10.0;
inline constexpr guint kNetworkProcessLimitMiB = 128;
}  // namespace engine_memory

// The shared web context over `data`, with the bounds above. Call before any
// web or network process has started: the network process's settings are
// process-wide and only taken when it starts.
inline WebKitWebContext* make_bounded_web_context(WebKitWebsiteDataManager* data) {
  using namespace engine_memory;
  WebKitMemoryPressureSettings* network = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(network, kNetworkProcessLimitMiB);
  webkit_website_data_manager_set_memory_pressure_settings(network);
  webkit_memory_pressure_settings_free(network);

  WebKitMemoryPressureSettings* web = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(web, kWebProcessLimitMiB);
  // The engine refuses a conservative mark that is not below the strict one
  // (its default strict mark is 0.5), so the strict mark goes first.
  static_assert(kWebProcessConservative < kWebProcessStrict);
  webkit_memory_pressure_settings_set_strict_threshold(web, kWebProcessStrict);
  webkit_memory_pressure_settings_set_conservative_threshold(web, kWebProcessConservative);
  webkit_memory_pressure_settings_set_poll_interval(web, kWebProcessPollSeconds);
  // The context copies the settings.
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", web, nullptr));
  webkit_memory_pressure_settings_free(web);

  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  return context;
}

}  // namespace velquor::platform::gtk
