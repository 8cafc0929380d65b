/*
 * Ties a system window to a C++ object, so that its messages reach a handler. create() registers
 * the class and passes the object's address through CreateWindowExW; procedure() stores it in the
 * window's user data on WM_NCCREATE and looks it up for each message. The destructor clears that
 * link before the members go.
 */
#include "platform/win32/message_window.hpp"

#include "base/exception_barrier.hpp"

namespace velquor::platform::win32 {

std::expected<std::unique_ptr<MessageWindow>, DWORD> MessageWindow::create(
    const std::wstring& class_name, Kind kind, Handler handler) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &MessageWindow::procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name.c_str();
  // Later windows of the same class name find it registered already, which is no error.
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return std::unexpected(::GetLastError());

  std::unique_ptr<MessageWindow> window(new MessageWindow(std::move(handler)));
  const HWND parent = kind == Kind::MessageOnly ? HWND_MESSAGE : nullptr;
  // The object rides along in the creation parameters, so even the first
  // messages (sent during creation) find it.
  const HWND created = ::CreateWindowExW(0, class_name.c_str(), L"", WS_POPUP, 0, 0, 0, 0, parent,
                                         nullptr, instance, window.get());
  if (!created) return std::unexpected(::GetLastError());
  // During creation the handler already runs, but handle() does not yet return the new window.
  window->window_.reset(created);
  return window;
}

MessageWindow::~MessageWindow() {
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK MessageWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null before WM_NCCREATE and after the destructor has cleared it; such messages get the default
  // treatment.
  auto* self = reinterpret_cast<MessageWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && self->handler_) {
    // No exception may unwind through the system's frames.
    const auto result = base::guarded("window message", std::optional<LRESULT>(),
                                      [&] { return self->handler_(message, wparam, lparam); });
    if (result) return *result;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void pump_waiting_messages() {
  MSG message;
  // Messages that a handler posts meanwhile are dispatched too, so the call returns only once the
  // queue is found empty.
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace velquor::platform::win32
