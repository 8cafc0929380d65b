#pragma once

#include <string_view>

namespace velquor::ports {

// Pushes a message from the shell into the page bridge of a window's current
// page, which hands it to the page's listeners. Nothing comes back; a window
// without a page drops it.
//
// Threads: the platform's main thread only.
class PageChannel {
 public:
  virtual ~PageChannel() = default;
  virtual void push(std::string_view label, std::string_view message_json) = 0;
};

}  // namespace velquor::ports
