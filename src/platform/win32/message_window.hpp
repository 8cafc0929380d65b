#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/win32/handles.hpp"

namespace velquor::platform::win32 {

// A window that only receives messages, for the services that talk to the
// system through a window: the single-instance handover, hot keys and the
// notification-area icon.
//
// Message-only windows are not seen by broadcasts and can never be the
// foreground window; the tray's window needs both (TaskbarCreated is a
// broadcast, a popup menu needs its owner in front), so it asks for a hidden
// top-level window instead.
//
// Threads: created, used and destroyed on one thread, whose message loop
// delivers the messages to the handler. The handler is never called after
// the object is gone.
class MessageWindow {
 public:
  enum class Kind { MessageOnly, HiddenTopLevel };
  // Returns the message's result, or nullopt for the system's default.
  using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM, LPARAM)>;

  // The class is registered on first use with this name and kept for the
  // process. The error is the system's error code.
  static std::expected<std::unique_ptr<MessageWindow>, DWORD> create(const std::wstring& class_name,
                                                                     Kind kind, Handler handler);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND handle() const noexcept { return window_.get(); }

 private:
  explicit MessageWindow(Handler handler) : handler_(std::move(handler)) {}
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM, LPARAM);

  Handler handler_;
  UniqueWindow window_;
};

// Dispatches every waiting message of this thread's queue and returns.
void pump_waiting_messages();

}  // namespace velquor::platform::win32
