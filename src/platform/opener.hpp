#pragma once

#include <string_view>

namespace velquor::platform {

// Opens an address with the desktop's default handler (browser, mail, phone).
//
// Threads: any thread. Returns false when no handler could be started.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual bool open(std::string_view address) = 0;
};

}  // namespace velquor::platform
