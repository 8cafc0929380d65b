/*
 * Maps each known directory to a UTF-8 path, asking the system afresh on every call. path() picks
 * a folder identifier and known_folder() resolves it; the application's own cache, configuration
 * and data get app_id_ appended, while the log and temporary entries both come from
 * temporary_folder(). A folder that cannot be found is passed on as nullopt, never as an empty
 * path.
 */
#include "platform/win32/known_directories.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/win32/com_objects.hpp"
#include "platform/win32/system_services.hpp"
#include "platform/win32/wide_text.hpp"
#include "ports/known_directories.hpp"

namespace velquor::platform::win32 {
namespace {

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  TaskString folder;
  if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, folder.put()))) return std::nullopt;
  const std::wstring path = folder.value();
  if (path.empty()) return std::nullopt;
  return to_utf8(path);
}

// The temporary folder as the system services find it (it follows TMP and
// TEMP), without its closing backslash.
std::optional<std::string> temporary_folder() {
  const auto directory = Win32SystemServices().temp_dir();
  if (!directory) return std::nullopt;
  std::wstring path = directory->wstring();
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return to_utf8(path);
}

}  // namespace

std::optional<std::string> Win32KnownDirectories::path(ports::KnownDirectory directory) const {
  // The identifier is appended only to a folder that was found, so a failed lookup cannot turn
  // into a path such as \id at the root of the current drive.
  const auto app = [this](REFKNOWNFOLDERID base) -> std::optional<std::string> {
    auto folder = known_folder(base);
    if (folder) *folder += "\\" + app_id_;
    return folder;
  };
  using ports::KnownDirectory;
  switch (directory) {
    case KnownDirectory::Home: return known_folder(FOLDERID_Profile);
    case KnownDirectory::Desktop: return known_folder(FOLDERID_Desktop);
    case KnownDirectory::Documents: return known_folder(FOLDERID_Documents);
    case KnownDirectory::Downloads: return known_folder(FOLDERID_Downloads);
    case KnownDirectory::Pictures: return known_folder(FOLDERID_Pictures);
    case KnownDirectory::Music: return known_folder(FOLDERID_Music);
    case KnownDirectory::Videos: return known_folder(FOLDERID_Videos);
    case KnownDirectory::Public: return known_folder(FOLDERID_Public);
    case KnownDirectory::Templates: return known_folder(FOLDERID_Templates);
    case KnownDirectory::Cache: return known_folder(FOLDERID_LocalAppData);
    case KnownDirectory::Config: return known_folder(FOLDERID_RoamingAppData);
    case KnownDirectory::Data: return known_folder(FOLDERID_RoamingAppData);
    case KnownDirectory::AppCache: return app(FOLDERID_LocalAppData);
    case KnownDirectory::AppConfig: return app(FOLDERID_RoamingAppData);
    case KnownDirectory::AppData: return app(FOLDERID_RoamingAppData);
    case KnownDirectory::AppLog: return temporary_folder();
    case KnownDirectory::Temp: return temporary_folder();
  }
  // Reached only by a value that matches none of the enumerators above.
  return std::nullopt;
}

}  // namespace velquor::platform::win32
