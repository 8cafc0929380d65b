/*
 * Decides whether this launch becomes the running instance or hands its arguments to one that
 * already exists. start() loops: creating the named mutex makes this launch the owner of a
 * message-only window, while finding the mutex already there leads to that window and a
 * WM_COPYDATA message. On the receiving side on_message() decodes and queues the handover, and a
 * message posted to the same window later passes it to the handler. The remaining functions supply
 * the names, the user key, the argument list and the directory.
 */
#include "platform/win32/single_instance.hpp"

#include <sddl.h>
#include <shellapi.h>

#include "platform/win32/describe.hpp"

#include "platform/win32/wide_text.hpp"

namespace velquor::platform::win32 {
namespace {

// Posted to itself by the running instance: deliver what has arrived.
constexpr UINT kDeliverMessage = WM_APP + 1;
// The answer that tells a later launch its arguments were taken.
constexpr LRESULT kAccepted = 0x5651;
constexpr DWORD kPollMs = 50;

std::optional<std::wstring> token_user_sid() {
  HANDLE raw_token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return std::nullopt;
  const UniqueHandle token(raw_token);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<std::byte> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    return std::nullopt;
  // The SID that TOKEN_USER points to lies inside buffer, so buffer must outlive the conversion to
  // text.
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &text)) return std::nullopt;
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

}  // namespace

// For "app" and "S-1-5" the mutex is "Local\app.instance.S-1-5" and the window class is the same
// text without "Local\". That prefix is added after the replacement, so its own backslash
// survives.
InstanceNames instance_names(std::string_view app_id, std::wstring_view user) {
  const std::wstring base = to_wide(app_id) + L".instance." + std::wstring(user);
  // Backslashes would name a namespace inside the session's; none may come
  // from the texts.
  std::wstring safe = base;
  for (auto& c : safe)
    if (c == L'\\') c = L'_';
  return {L"Local\\" + safe, safe};
}

std::wstring current_user_key() {
  if (auto sid = token_user_sid()) return *sid;
  wchar_t name[257];
  DWORD size = static_cast<DWORD>(std::size(name));
  if (::GetUserNameW(name, &size)) return name;
  return {};
}

std::vector<std::string> process_arguments() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  if (!arguments) return result;
  for (int i = 0; i < count; ++i) result.push_back(to_utf8(arguments[i]));
  ::LocalFree(arguments);
  return result;
}

std::string working_directory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring directory(size, L'\0');
  // The first call counts the terminating null and the second does not: "C:\ab" gives 6, then 5,
  // and the resize drops the spare character.
  directory.resize(::GetCurrentDirectoryW(size, directory.data()));
  return to_utf8(directory);
}

std::expected<SingleInstance::Started, std::string> SingleInstance::start(
    const Options& options, const Handover& ours, SecondLaunchHandler on_second_launch) {
  const InstanceNames names = instance_names(options.app_id, current_user_key());
  const auto payload = encode_handover(ours);
  // Checked before either role is taken, so arguments that are too long fail even the launch that
  // would have been first.
  if (payload.size() > kMaxHandoverBytes)
    return std::unexpected(std::string("the launch's arguments are too long to hand over"));

  // One deadline covers all rounds of the loop, so retries never extend the total wait.
  const auto deadline = std::chrono::steady_clock::now() + options.answer_timeout;
  auto remaining_ms = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped at zero, because a negative remainder would turn into a huge unsigned timeout.
    return static_cast<UINT>(std::max<long long>(left.count(), 0));
  };

  for (;;) {
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, names.mutex.c_str()));
    // Read at once, since a successful call also reports ERROR_ALREADY_EXISTS this way and a later
    // system call could overwrite it. The mutex is never waited on; the existence of its name is
    // what marks a running instance.
    const DWORD created = ::GetLastError();
    if (!mutex)
      return std::unexpected(describe("cannot create the single-instance mutex (error {})",
                                         static_cast<unsigned long>(created)));
    if (created != ERROR_ALREADY_EXISTS) {
      std::unique_ptr<SingleInstance> instance(
          new SingleInstance(std::move(mutex), std::move(on_second_launch)));
      // The callback may keep this raw pointer because the object stays at one heap address while
      // its unique_ptr moves. window_ is the last member and so is destroyed first, before the
      // queue and handler the callback uses.
      SingleInstance* self = instance.get();
      auto window = MessageWindow::create(
          names.window_class, MessageWindow::Kind::MessageOnly,
          [self](UINT message, WPARAM wparam, LPARAM lparam) {
            return self->on_message(message, wparam, lparam);
          });
      if (!window)
        return std::unexpected(describe("cannot create the single-instance window (error {})",
                                           static_cast<unsigned long>(window.error())));
      instance->window_ = std::move(*window);
      return Started(std::move(instance));
    }
    // Holding this handle while waiting would keep the name alive after the first instance exits,
    // and no later round could then become the first.
    mutex.reset();

    // The first instance creates its window just after the mutex: it may
    // not be there yet.
    if (const HWND running = ::FindWindowExW(HWND_MESSAGE, nullptr, names.window_class.c_str(), nullptr)) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(running, &process);
      // Lets the running shell bring its window to the front, which the
      // system allows only to the process the user just started.
      if (process != 0) ::AllowSetForegroundWindow(process);
      COPYDATASTRUCT data{};
      data.dwData = kHandoverTag;
      data.cbData = static_cast<DWORD>(payload.size());
      data.lpData = const_cast<std::byte*>(payload.data());
      DWORD_PTR answer = 0;
      ::SetLastError(ERROR_SUCCESS);
      // The call blocks until the answer or the timeout, so payload stays valid while the other
      // process reads it. The timeout is at least 1 ms even when the deadline has just passed.
      const LRESULT sent =
          ::SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, std::max(remaining_ms(), 1u), &answer);
      if (sent != 0 && answer == static_cast<DWORD_PTR>(kAccepted)) return Started(HandedOver{});
      // A window that vanished between the search and the send is worth another round; other send
      // failures end the start. A reply other than kAccepted also falls through to the retry.
      if (sent == 0 && ::GetLastError() != ERROR_INVALID_WINDOW_HANDLE)
        return std::unexpected(describe(
            "the running instance did not take the arguments within {} ms",
            options.answer_timeout.count()));
    }
    if (remaining_ms() == 0)
      return std::unexpected(describe(
          "another instance is starting or stopping and could not be reached within {} ms",
          options.answer_timeout.count()));
    ::Sleep(std::min<DWORD>(kPollMs, remaining_ms()));
  }
}

SingleInstance::~SingleInstance() = default;

std::optional<LRESULT> SingleInstance::on_message(UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // Returning 0 refuses the message: the sender compares the answer with kAccepted. The data is
    // valid only while this message is handled, so it is decoded before returning.
    if (!data || data->dwData != kHandoverTag || (data->cbData > 0 && !data->lpData)) return 0;
    auto handover = decode_handover(
        std::span(static_cast<const std::byte*>(data->lpData), data->cbData));
    if (!handover) return 0;
    arrived_.push_back(std::move(*handover));
    ::PostMessageW(window(), kDeliverMessage, 0, 0);
    return kAccepted;
  }
  if (message == kDeliverMessage) {
    // Empties the whole queue, so after two quick arrivals the first posted message may deliver
    // both and the second finds nothing. Each entry is removed before the handler runs, so a
    // handler that pumps messages cannot get it twice.
    while (!arrived_.empty()) {
      Handover next = std::move(arrived_.front());
      arrived_.pop_front();
      if (handler_) handler_(next);
    }
    return 0;
  }
  return std::nullopt;
}

}  // namespace velquor::platform::win32
