/*
 * Checks addresses and opens them one at a time on a worker thread. open() filters with
 * opener_may_open(), queues the wide text and wakes run(), which takes the front entry and
 * launches it. mutex_ guards both queue_ and stopping_.
 */
#include "platform/win32/shell_opener.hpp"

#include "base/exception_barrier.hpp"

#include "platform/win32/unique_handle.hpp"

#include <objbase.h>
#include <shellapi.h>

#include <array>

#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32 {
namespace {

void shell_execute(const std::wstring& address) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No error dialog of the system's own: the shell reports nothing here.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = address.c_str();
  info.nShow = SW_SHOWNORMAL;
  ::ShellExecuteExW(&info);
}

}  // namespace

bool opener_may_open(std::string_view address) {
  static constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme;
  for (const char c : address.substr(0, colon))
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  bool known = false;
  for (const auto s : kSchemes) known = known || s == scheme;
  if (!known) return false;
  for (const char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

// An empty launch falls back to shell_execute. worker_ is declared last, so the thread starts only
// after the mutex, queue and flag exist.
ShellOpener::ShellOpener(Launch launch)
    : launch_(launch ? std::move(launch) : Launch(&shell_execute)), worker_([this] { run(); }) {}

ShellOpener::~ShellOpener() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

bool ShellOpener::open(std::string_view address) {
  if (!opener_may_open(address)) return false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(to_wide(address));
  }
  wake_.notify_one();
  return true;
}

void ShellOpener::run() {
  // The shell's handlers may be COM objects that need an apartment.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  for (;;) {
    std::wstring address;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      address = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so open() never waits for a slow handler.
    base::guarded("opening an address", [&] { launch_(address); });
  }
  // Only a successful CoInitializeEx may be balanced, and S_FALSE counts as success.
  if (SUCCEEDED(com)) ::CoUninitialize();
}

}  // namespace velquor::platform::win32
