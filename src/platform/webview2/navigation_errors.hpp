#pragma once

#include <WebView2.h>

#include "windows/load_retry.hpp"

namespace velquor::platform::webview2 {

// Why a view's top-level navigation failed, from what the engine reports
// with NavigationCompleted, in the terms windows::LoadRetry decides on. A
// navigation the engine turned into a download (`became_download`: a
// DownloadStarting came during it) is the shell's own decision, whatever
// status it ends with. A cancelled navigation, one a newer navigation
// replaced, a site that asks for credentials, and a status the engine gives
// without a cause (an answer such as 404) are not failures to show.
windows::LoadError load_error_of(COREWEBVIEW2_WEB_ERROR_STATUS status, bool became_download);

}  // namespace velquor::platform::webview2
