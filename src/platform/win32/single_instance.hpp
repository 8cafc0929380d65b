#pragma once

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/win32/handles.hpp"
#include "platform/win32/handover.hpp"
#include "platform/win32/message_window.hpp"

namespace velquor::platform::win32 {

// The names by which the launches of one user find each other: a mutex in
// the session's namespace and the class of a message-only window, both
// carrying the application identifier and the user's SID (the user name
// where the SID cannot be read), so other users' instances never meet ours.
struct InstanceNames {
  std::wstring mutex;
  std::wstring window_class;
};
InstanceNames instance_names(std::string_view app_id, std::wstring_view user);
// The SID of the process's user as text, else the user name, else empty.
std::wstring current_user_key();

// The process's own argument list, program path first, as the system
// splits its command line, in UTF-8; and its working directory.
std::vector<std::string> process_arguments();
std::string working_directory();

// One running shell per user. The first launch holds the mutex and a
// message-only window; a later launch finds that window and sends it its
// arguments and working directory with WM_COPYDATA, then ends with status 0
// before it creates any window of its own.
//
// The running instance copies what arrives, answers at once and delivers it
// to the second-launch handler from its message loop, so a later launch is
// never held up by the shell's own work. A later launch waits at most
// `answer_timeout` in all: for the first instance's window to appear (it
// creates the mutex first) and for its answer. A running instance that
// exits meanwhile leaves the mutex free, and the later launch becomes the
// first.
//
// Threads: start() on the main thread; the handler is called on the thread
// that called start(), from its message loop, never during start().
class SingleInstance {
 public:
  using SecondLaunchHandler = std::function<void(const Handover&)>;

  struct Options {
    std::string app_id;
    std::chrono::milliseconds answer_timeout{5000};
  };
  // This launch handed its arguments to the running instance.
  struct HandedOver {};
  using Started = std::variant<std::unique_ptr<SingleInstance>, HandedOver>;

  // The error describes why neither role could be taken, for the fatal
  // start message.
  static std::expected<Started, std::string> start(const Options& options, const Handover& ours,
                                                   SecondLaunchHandler on_second_launch);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  HWND window() const { return window_->handle(); }

 private:
  SingleInstance(UniqueHandle mutex, SecondLaunchHandler handler)
      : mutex_(std::move(mutex)), handler_(std::move(handler)) {}
  std::optional<LRESULT> on_message(UINT message, WPARAM, LPARAM);

  UniqueHandle mutex_;
  SecondLaunchHandler handler_;
  std::deque<Handover> arrived_;
  std::unique_ptr<MessageWindow> window_;
};

}  // namespace velquor::platform::win32
