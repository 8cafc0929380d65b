/*
 * Reaches the WebView2 runtime through its loader DLL, whose functions are looked up by name at
 * run time. Loader::open() has to succeed first; runtime_version() and create_environment() then
 * call through the pointers it found, and a failed call comes back as an error text.
 * user_data_folder() builds a path of the kind create_environment() takes, and hresult_text() puts
 * the system's code into its error.
 */
#include "platform/webview2/loader.hpp"

#include <shlobj.h>

#include <cstdio>

#include "platform/win32/wide_text.hpp"

namespace velquor::platform::webview2 {

std::string hresult_text(HRESULT result) {
  char text[16];
  // E_FAIL prints as 0x80004005: ten characters and the terminator, within the 16. The cast
  // matches %lX, which takes an unsigned long.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

std::expected<Loader, std::string> Loader::open() {
  win32::UniqueModule module(LoadLibraryExW(kLoaderFile, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR));
  if (!module) return std::unexpected("WebView2Loader.dll cannot be loaded from the program's folder");
  // GetProcAddress gives a FARPROC for every export; the casts name the
  // signatures the header declares.
  auto version = reinterpret_cast<VersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), "GetAvailableCoreWebView2BrowserVersionString")));
  auto create = reinterpret_cast<CreateFunction>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), "CreateCoreWebView2EnvironmentWithOptions")));
  if (version == nullptr || create == nullptr)
    return std::unexpected("WebView2Loader.dll lacks the functions the program calls");
  // The two pointers lead into the DLL and hold only while it stays loaded, so the module moves
  // into the Loader with them.
  return Loader(std::move(module), version, create);
}

std::expected<std::wstring, std::string> Loader::runtime_version() const {
  TaskString version;
  const HRESULT result = version_(nullptr, version.put());
  // The loader answers S_OK with no version when no runtime is installed,
  // and an error when the installed one cannot be read.
  if (FAILED(result) || version.get() == nullptr || version.value().empty())
    return std::unexpected("the WebView2 runtime is not installed");
  return version.value();
}

std::expected<void, std::string> Loader::create_environment(
    const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  // The null first argument names no browser folder of the program's own, so the loader looks for
  // the installed runtime.
  const HRESULT result = create_(nullptr, user_data_folder.c_str(), options, handler);
  if (FAILED(result))
    return std::unexpected("the WebView2 environment cannot be created (" + hresult_text(result) + ")");
  return {};
}

std::expected<std::wstring, std::string> user_data_folder(const std::string& identifier) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  std::wstring path = SUCCEEDED(result) && folder != nullptr ? std::wstring(folder) : std::wstring();
  // The path was copied above. The buffer has to be freed even when the call failed, and
  // CoTaskMemFree accepts null.
  CoTaskMemFree(folder);
  if (path.empty()) return std::unexpected("the user's local application data folder is unknown");
  return path + L"\\" + win32::to_wide(identifier) + L"\\WebView2";
}

}  // namespace velquor::platform::webview2
