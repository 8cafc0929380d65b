#pragma once

#include <string_view>

namespace velquor::ports {

// Opens an address with the desktop's default handler (browser, mail, phone).
//
// Threads: any thread. Hands the address over without waiting for the
// handler to start: true once handed over, false when it cannot even be
// handed over. A launch that fails later is reported on standard error.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual bool open(std::string_view address) = 0;
};

}  // namespace velquor::ports
