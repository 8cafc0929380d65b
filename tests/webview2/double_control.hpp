#pragma once

// The test double of WebView2Loader.dll as the tests steer and read it:
// plain functions exported by the double, found with GetProcAddress in the
// DLL the layer under test has loaded. Texts cross as UTF-16 and as
// fixed-size buffers, so that neither side frees the other's memory.

#include <windows.h>

extern "C" {

// What the double does next.
struct DoubleSettings {
  BOOL runtime_installed;       // GetAvailableCoreWebView2BrowserVersionString finds one
  HRESULT create_result;        // what CreateCoreWebView2EnvironmentWithOptions returns
  HRESULT environment_result;   // what its completion reports
};

// What the double saw.
struct DoubleRecord {
  int environments;             // environments asked for
  wchar_t user_data_folder[512];
  wchar_t custom_scheme[64];    // the scheme the options registered, if any
  int views;                    // controllers made
  int body_reads;               // TryGetWebMessageAsString and get_WebMessageAsJson calls
  int reloads;
  // Every call on a view, one line each: "<view>:<what>[ <argument>]".
  char log[32768];
};

// The results of firing an event on view `index` (in the order made).
struct DoubleOutcome {
  BOOL handled;                 // NewWindowRequested put_Handled
  BOOL cancelled;               // NavigationStarting / DownloadStarting put_Cancel
  int permission_state;         // PermissionRequested put_State, -1 when untouched
  BOOL responded;               // WebResourceRequested put_Response
  int status;                   // the response's status
  wchar_t headers[256];         // the response's headers
  char body[4096];              // the response's bytes
  int body_size;
  wchar_t posted[1024];         // the last PostWebMessageAsString of the view
  // DownloadStarting: the path put, whether a deferral was taken and when it
  // was completed (the number of put_ calls before Complete).
  wchar_t result_path[260];
  BOOL deferred;
  BOOL completed;
};

using DoubleControlFunction = DoubleSettings* (*)();
using DoubleRecordFunction = DoubleRecord* (*)();
using DoubleResetFunction = void (*)();
// Runs the completions the double has queued (the engine's are never
// synchronous); returns how many ran.
using DoubleRunFunction = int (*)();
using DoubleFireMessage = void (*)(int index, const wchar_t* source, const wchar_t* message, DoubleOutcome*);
using DoubleFireNewWindow = void (*)(int index, const wchar_t* uri, BOOL user_initiated, DoubleOutcome*);
using DoubleFireNavigation = void (*)(int index, const wchar_t* uri, DoubleOutcome*);
// NavigationStarting with the engine's navigation id, then its
// NavigationCompleted: success, the WebErrorStatus and the HTTP status.
using DoubleStartNavigation = void (*)(int index, const wchar_t* uri, UINT64 id, DoubleOutcome*);
using DoubleCompleteNavigation = void (*)(int index, UINT64 id, BOOL success, int web_error_status,
                                          int http_status);
using DoubleFirePermission = void (*)(int index, DoubleOutcome*);
// `suggested` is the engine's ResultFilePath before the handler runs.
using DoubleFireDownload = void (*)(int index, const wchar_t* suggested, DoubleOutcome*);
using DoubleFireResource = void (*)(int index, const wchar_t* uri, DoubleOutcome*);
using DoubleFireProcessFailed = void (*)(int index, int kind);
using DoubleFireContentLoading = void (*)(int index);
}
