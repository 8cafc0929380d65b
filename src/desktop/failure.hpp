#pragma once

#include <string>

#include "ports/invocation.hpp"

namespace velquor::desktop {

// A failure of a page operation's work, after the bridge read its
// arguments (an unknown handle, a limit reached, a file that may not be
// read). The page's promise rejects with `message`.
inline bridge::Error op_failure(std::string message) {
  return bridge::Error{bridge::ErrorKind::Failed, std::move(message)};
}

}  // namespace velquor::desktop
