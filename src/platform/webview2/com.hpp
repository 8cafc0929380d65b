#pragma once

// The COM helpers of the Windows layers (platform/win32/com_objects.hpp), for
// the web view's interfaces.
//
// WebView2.h is included through this header only, so that every file sees
// the same set of declarations.

#include <windows.h>
#include <WebView2.h>

#include <utility>

#include "platform/win32/com_objects.hpp"

namespace velquor::platform::webview2 {

using win32::ComRef;
using win32::query;
using win32::share;
using win32::TaskString;

// Makes a handler of the engine's: make_handler<ICoreWebView2XHandler>(IID_...,
// function), where the IID is the header's IID_ constant. The engine calls it
// on the thread that registered it, from that thread's message loop.
template <typename Interface, typename Function>
ComRef<Interface> make_handler(const IID& iid, Function&& function) {
  return win32::Handler<Interface>::make(iid, "web view callback", std::forward<Function>(function));
}

}  // namespace velquor::platform::webview2
