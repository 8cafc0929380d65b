#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquor::ports {

enum class NoteUrgency { Low, Normal, Critical };

// A notification a page asked for: title and body, the buttons of its
// action type, and how pressing it matters.
struct PageNote {
  std::string app_name;
  std::string title;
  std::string body;
  // Action keys and labels, in order. "default" is the click on the
  // notification itself.
  std::vector<std::pair<std::string, std::string>> actions;
  NoteUrgency urgency = NoteUrgency::Normal;
  bool silent = false;
};

// Desktop notifications for pages: shown, then closed again on request.
//
// Threads: main thread for every call and every callback. Nothing waits
// for the notification service: show() only hands over. `on_shown` runs
// exactly once, with the service's id, or nothing when it was not shown
// (no service, an error, a full queue). After that, `on_action` runs with
// the action key each time one is invoked, and `on_closed` once when the
// service reports it closed (expired, dismissed or closed by us). Callbacks
// may ask for a notification to be closed; that is queued, never done inside
// the callback.
class PageNotifier {
 public:
  virtual ~PageNotifier() = default;
  using Shown = std::function<void(std::optional<std::uint32_t> id)>;
  using Action = std::function<void(std::string_view key)>;
  using Closed = std::function<void()>;

  virtual void show_page_note(const PageNote& note, Shown on_shown, Action on_action,
                              Closed on_closed) = 0;
  // Closes a shown notification (CloseNotification); unknown ids are ignored.
  virtual void close_page_note(std::uint32_t id) = 0;
};

}  // namespace velquor::ports
