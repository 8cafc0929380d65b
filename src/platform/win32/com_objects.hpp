#pragma once

// What the Windows layers need of COM without the SDK's template library
// (MinGW-w64 has none): owners for interface pointers and for strings a
// component allocated, and handler objects (completion and event handlers,
// WinRT delegates) made from a function.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "base/exception_barrier.hpp"
#include "platform/win32/handles.hpp"

namespace velquor::platform::win32 {

// IUnknown's and IAgileObject's IIDs, written out: the uuid library's
// symbols are not linked into every program.
inline constexpr GUID kIidUnknown{0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIidAgileObject{0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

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

// A string a component allocated with CoTaskMemAlloc, freed once.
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

// Whether a handler may be called on any thread (a WinRT delegate the system
// calls from its own threads says so by answering IAgileObject).
enum class Apartment { Registering, Any };

// A handler object of interface `Interface` (every completion handler, event
// handler and WinRT delegate has an Invoke of two arguments) that calls a
// function. Its owners hold it by reference count. An exception never leaves
// Invoke: it is reported under `where` and Invoke answers E_FAIL.
template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class Handler;

template <typename Interface, typename First, typename Second>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(First, Second)> final
    : public Interface {
 public:
  using Function = std::function<HRESULT(First, Second)>;

  // `iid` is the interface's IID: __uuidof does not resolve for interfaces
  // declared without their uuid attribute under MinGW-w64.
  static ComRef<Interface> make(const IID& iid, const char* where, Function function,
                                Apartment apartment = Apartment::Registering) {
    ComRef<Interface> made;
    *made.put() = new Handler(iid, where, std::move(function), apartment);
    return made;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualGUID(asked, kIidUnknown) || IsEqualGUID(asked, iid_) ||
        (apartment_ == Apartment::Any && IsEqualGUID(asked, kIidAgileObject))) {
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
    return base::guarded(where_, E_FAIL, [&] { return function_(first, second); });
  }

 private:
  Handler(const IID& iid, const char* where, Function function, Apartment apartment)
      : iid_(iid), where_(where), function_(std::move(function)), apartment_(apartment) {}
  ~Handler() = default;

  IID iid_;
  const char* where_;
  Function function_;
  Apartment apartment_;
  std::atomic<ULONG> references_{1};
};

}  // namespace velquor::platform::win32
