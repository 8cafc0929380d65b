#pragma once

// What the layer needs of COM, without the Windows SDK's template library
// (MinGW-w64 has none): owners for interface pointers and for strings the
// engine allocates, and handler objects made from a function.
//
// WebView2.h is included through this header only, so that every file sees
// the same set of declarations.

#include <windows.h>
#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "base/exception_barrier.hpp"

#include "platform/win32/handles.hpp"

namespace velquor::platform::webview2 {

using win32::ComRef;

// Adds a reference for `pointer` and owns it.
template <typename T>
ComRef<T> share(T* pointer) {
  ComRef<T> owned;
  if (pointer != nullptr) {
    pointer->AddRef();
    *owned.put() = pointer;
  }
  return owned;
}

// Asks `object` for another of its interfaces; empty when it has none.
template <typename To, typename From>
ComRef<To> query(From* object, const IID& iid) {
  ComRef<To> result;
  if (object != nullptr) object->QueryInterface(iid, result.put_void());
  return result;
}

// A string the engine allocated with CoTaskMemAlloc, freed once.
class TaskString {
 public:
  TaskString() noexcept = default;
  ~TaskString() { reset(); }
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;

  LPWSTR* put() noexcept {
    reset();
    return &text_;
  }
  const wchar_t* get() const noexcept { return text_; }
  // The text, or an empty one when the call filled in nothing.
  std::wstring value() const { return text_ != nullptr ? std::wstring(text_) : std::wstring(); }
  void reset() noexcept {
    if (text_ != nullptr) CoTaskMemFree(text_);
    text_ = nullptr;
  }

 private:
  LPWSTR text_ = nullptr;
};

// A handler object of interface `Interface` (a completion or event handler;
// every one of them has an Invoke of two arguments) that calls a function.
// The engine holds it by reference count and calls it on the thread that
// registered it, from that thread's message loop. An exception never leaves
// Invoke: it answers E_FAIL.
template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class Handler;

template <typename Interface, typename First, typename Second>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(First, Second)> final
    : public Interface {
 public:
  using Function = std::function<HRESULT(First, Second)>;

  // `iid` is the interface's IID_ constant from WebView2.h: __uuidof does
  // not resolve for the header's interfaces with MinGW-w64.
  static ComRef<Interface> make(const IID& iid, Function function) {
    ComRef<Interface> made;
    *made.put() = new Handler(iid, std::move(function));
    return made;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (asked == IID_IUnknown || asked == iid_) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
    // No exception may cross into the system.
    return base::guarded("web view callback", E_FAIL, [&] { return function_(first, second); });
  }

 private:
  Handler(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}

  IID iid_;
  Function function_;
  std::atomic<ULONG> references_{1};
};

// Makes a handler: make_handler<ICoreWebView2XHandler>(IID_..., function).
template <typename Interface, typename Function>
ComRef<Interface> make_handler(const IID& iid, Function&& function) {
  return Handler<Interface>::make(iid, std::forward<Function>(function));
}

}  // namespace velquor::platform::webview2
