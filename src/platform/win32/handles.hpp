#pragma once

#include "platform/win32/unique_handle.hpp"

#include <memory>
#include <type_traits>

namespace velquor::platform::win32 {

// Owners of the user-interface and registry handles, each released exactly
// once by the function the system pairs with its creation. Kernel handles
// use UniqueHandle (win32_handle.hpp).
template <auto Release>
struct HandleReleaser {
  template <typename T>
  void operator()(T* handle) const noexcept {
    if (handle) Release(handle);
  }
};

using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, HandleReleaser<&::DestroyWindow>>;
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, HandleReleaser<&::DestroyMenu>>;
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, HandleReleaser<&::DestroyIcon>>;
using UniqueBitmap =
    std::unique_ptr<std::remove_pointer_t<HBITMAP>, HandleReleaser<&::DeleteObject>>;
using UniqueRegKey = std::unique_ptr<std::remove_pointer_t<HKEY>, HandleReleaser<&::RegCloseKey>>;
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, HandleReleaser<&::FreeLibrary>>;

// A reference to a COM or WinRT object, released once. Only what the toast
// code needs: adopt a raw pointer that a call filled in, hand it on.
template <typename T>
class ComRef {
 public:
  ComRef() noexcept = default;
  ~ComRef() { reset(); }
  ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* get() const noexcept { return pointer_; }
  T* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }
  // For an out-parameter: releases what is held, then lets the call fill it.
  T** put() noexcept {
    reset();
    return &pointer_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
  void reset() noexcept {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace velquor::platform::win32
