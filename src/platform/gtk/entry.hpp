#pragma once

namespace velquor::platform::gtk {

// The whole life of the process: builds the application context on a
// thread with an 8 MiB stack, builds the application, runs it. Returns the
// exit status: 0 after a requested exit, 101 after a fatal start.
int run_entry(int argc, char** argv);

}  // namespace velquor::platform::gtk
