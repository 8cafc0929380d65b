#pragma once

namespace velquor::platform::gtk {

// Whether the engine's web-process sandbox can start on this machine: the
// user's runtime directory is short enough for the sandbox's sockets, and
// bubblewrap runs once with the namespaces the engine asks for, waited for
// at most two seconds. Called once at start-up, before the first window.
bool sandbox_works();

}  // namespace velquor::platform::gtk
