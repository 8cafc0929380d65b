#pragma once

#include <string>

#include "platform/webview2/com.hpp"

namespace velquor::platform::webview2 {

// The options the environment is created with: everything at the engine's
// defaults but one custom scheme, the local origin's ("velquor-app"), with an
// authority ("velquor-app://localhost/...") and treated as secure, so that
// the local pages have an origin of their own and the engine asks the shell
// for every request to it (WebResourceRequested) instead of the network.
//
// Written by hand: MinGW-w64 has no wrl/implements.h, which the SDK's own
// WebView2EnvironmentOptions.h needs. The engine reads the object while the
// environment is made; the getters hand out copies it frees.
ComRef<ICoreWebView2EnvironmentOptions> make_environment_options(const std::wstring& local_scheme);

}  // namespace velquor::platform::webview2
