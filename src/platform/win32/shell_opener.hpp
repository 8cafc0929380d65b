#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "ports/opener.hpp"

namespace velquor::platform::win32 {

// True for an address whose scheme (ASCII, any case) is http, https,
// mailto or tel, the only ones the shell hands to the desktop, and which
// holds no control character or space that could split it into more than
// one argument of the handler it starts.
bool opener_may_open(std::string_view address);

// Opens addresses with ShellExecuteExW ("open"), the user's default
// handler for the scheme. Starting a handler can take long (a browser
// starting, a dialog the system shows), so the calls are made on a worker
// thread of this object, one after another; open() only checks and queues.
//
// Threads: open() from any thread. It returns false for an address outside
// the four schemes, which is never started, and true once the address is
// queued; a handler that then cannot be started is not reported. The
// destructor lets the address being opened finish and drops the rest.
class ShellOpener final : public ports::Opener {
 public:
  // Starts a handler for one address; the default calls ShellExecuteExW.
  using Launch = std::function<void(const std::wstring& address)>;

  explicit ShellOpener(Launch launch = {});
  ~ShellOpener() override;
  ShellOpener(const ShellOpener&) = delete;
  ShellOpener& operator=(const ShellOpener&) = delete;

  bool open(std::string_view address) override;

 private:
  void run();

  Launch launch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::wstring> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace velquor::platform::win32
