#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "windows/page_scripts.hpp"

namespace velquor::ports {
class WindowHost;
}
namespace velquor::base {
class DebugLog;
}

namespace velquor::windows {

// One busy pooled window and what it shows.
struct Slot {
  std::string label;
  std::string key;
  bool operator==(const Slot&) const = default;
};

// The pool of the three pop-out windows aux-1, aux-2, aux-3.
//
// The slot table is in order of assignment. A label with an entry is busy;
// a label without one is free if its window exists.
//
// Threads: every member may be called from any thread. Each whole request
// that changes the pool (open(), close(), close_charts(), release()) is
// serialised against the others, so two requests can never take the same
// slot, and a close that arrives while an opening is under way comes after
// it: a window's slot is busy exactly when its last operation showed it. The
// window operations only queue, so the lock is held briefly. The table
// itself is behind its own lock, for the readers.
class PopoutPool {
 public:
  PopoutPool(ports::WindowHost& windows, const base::DebugLog& log);

  // Shows content in a pooled window: raises the window that already shows
  // the key, else assigns the first free window (title, navigation, show,
  // focus), else logs the full pool and shows the site's notice in main.
  void open(std::string_view key, std::string_view title, std::string_view url);

  // Frees every slot held under the label. The window is not touched.
  void release(std::string_view label);

  // Hides the pooled window and frees its slot, as one request.
  void close(std::string_view label);

  // The symbols of the chart pop-outs, in table order.
  std::vector<std::string> chart_symbols() const;

  // Hides every chart pop-out and frees its slot; panels stay.
  void close_charts();

  std::vector<Slot> slots() const;

 private:
  bool try_reuse(std::string_view key);
  void release_locked(std::string_view label);
  bool is_busy(std::string_view label) const;
  void assign(std::string_view label, std::string_view key, std::string_view title,
              std::string_view url);

  ports::WindowHost& windows_;
  const base::DebugLog& log_;
  std::mutex request_mutex_;
  mutable std::mutex table_mutex_;
  std::vector<Slot> table_;
};

}  // namespace velquor::windows
