#pragma once

#include "ports/opener.hpp"

namespace velquor::platform::gtk {

// Opens addresses with the desktop's default handler for their scheme
// (browser, mail client, dialler), through GIO.
//
// The launch is asynchronous and runs on the main loop: a handler started
// over D-Bus (an activatable application) or a slow desktop never holds the
// caller. open() therefore only says the address was handed over; a launch
// that fails later is reported on standard error.
//
// Threads: any thread. The shell has already checked the address against
// the opener's scope; this only hands it over.
class DesktopOpener final : public ports::Opener {
 public:
  bool open(std::string_view address) override;
};

}  // namespace velquor::platform::gtk
