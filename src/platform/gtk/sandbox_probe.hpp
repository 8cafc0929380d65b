#pragma once

namespace velquor::platform::gtk {

// Whether the engine's web-process sandbox can start on this machine: runs
// bubblewrap once with the namespaces the engine asks for and waits for it
// at most two seconds. Called once at start-up, before the first window.
bool sandbox_works();

}  // namespace velquor::platform::gtk
