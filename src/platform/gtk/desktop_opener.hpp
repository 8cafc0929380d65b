#pragma once

#include "platform/opener.hpp"

namespace velquor::platform::gtk {

// Opens addresses with the desktop's default handler for their scheme
// (browser, mail client, dialler), through GIO.
//
// Threads: any thread. The shell has already checked the address against
// the opener's scope; this only hands it over.
class DesktopOpener final : public platform::Opener {
 public:
  bool open(std::string_view address) override;
};

}  // namespace velquor::platform::gtk
