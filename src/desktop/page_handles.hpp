#pragma once

#include <cstdint>

namespace velquor::desktop {

// Which page made a resource: one document in one view. A reload or a
// navigation makes a new page, so the old page's resources can be released
// as a whole.
using PageId = std::uint64_t;

// A resource handle as pages see it: a positive integer, never reused while
// the shell runs, unique across every kind of resource. A handle therefore
// never names another page's resource by accident, and a stale handle held
// by a page finds nothing.
using Handle = std::int64_t;

// Hands out handles. Main thread only.
class HandleCounter {
 public:
  Handle next() { return ++last_; }

 private:
  Handle last_ = 0;
};

}  // namespace velquor::desktop
