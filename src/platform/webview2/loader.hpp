#pragma once

#include <expected>
#include <string>

#include "platform/webview2/com.hpp"

namespace velquor::platform::webview2 {

// The file name of the loader DLL, which ships beside the program.
inline constexpr const wchar_t* kLoaderFile = L"WebView2Loader.dll";

// The WebView2 loader: WebView2Loader.dll, loaded from the program's own
// folder and nowhere else (a DLL of that name in the working directory or on
// PATH is never taken), and the three of its exports the shell uses. The
// static loader library is built for Microsoft's compiler, so the DLL is the
// only way in for a MinGW-w64 build.
//
// Threads: open() and the calls on the main thread, which must have entered
// a single-threaded COM apartment before the environment is created.
class Loader {
 public:
  // Each error is a description for the fatal start line, naming what is
  // missing.
  static std::expected<Loader, std::string> open();

  // The version of the installed runtime, asked of the loader; an error
  // when no runtime is installed.
  std::expected<std::wstring, std::string> runtime_version() const;

  // Starts creating the environment (the browser process) with one
  // user-data folder. The handler is called later from the message loop,
  // unless the call itself fails: then the error describes why.
  std::expected<void, std::string> create_environment(
      const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  using CreateFunction = HRESULT(STDAPICALLTYPE*)(
      PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

  Loader(win32::UniqueModule module, VersionFunction version, CreateFunction create)
      : module_(std::move(module)), version_(version), create_(create) {}

  win32::UniqueModule module_;
  VersionFunction version_;
  CreateFunction create_;
};

// "0x80070002": an HRESULT as the system's documentation writes it.
std::string hresult_text(HRESULT result);

// The one folder for the engine's data: the cookies, storage and caches of
// the four views. It lies under the user's local application data, because
// the installed program's folder is not writable:
// "%LOCALAPPDATA%\<identifier>\WebView2". An error when the system names
// no such folder.
std::expected<std::wstring, std::string> user_data_folder(const std::string& identifier);

}  // namespace velquor::platform::webview2
