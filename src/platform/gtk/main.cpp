/*
 * Runs the application on a GTK platform and returns its result as the exit status.
 */
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "platform/gtk/gtk_platform.hpp"

int main(int argc, char** argv) {
  // Keeps argv[0], so user arguments start at index 1.
  const std::vector<std::string> launch_args(argv, argv + argc);
  velquor::platform::gtk::GtkPlatform platform;
  return velquor::app::run_application(platform, velquor::base::built_in_site_origin(), launch_args);
}
