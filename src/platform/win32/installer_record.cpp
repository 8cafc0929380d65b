/*
 * Decides whether the running program is the copy that Windows Installer put in place, by
 * comparing two paths. package_type_of_program() takes the executable's path, asks
 * installed_component_path() for the installer's, brings both to full long form and lets
 * package_type_of() compare them. Failure to ask and absence of an install stay apart all the way:
 * nullopt leads to "unknown", an empty string to "unpackaged".
 */
#include "platform/win32/installer_record.hpp"

#include <windows.h>
#include <msi.h>

#include <vector>

namespace velquor::platform::win32 {
namespace {

std::wstring_view without_prefix(std::wstring_view path) {
  constexpr std::wstring_view kLong = L"\\\\?\\";
  if (path.starts_with(kLong)) path.remove_prefix(kLong.size());
  return path;
}

wchar_t slash_of(wchar_t c) { return c == L'/' ? L'\\' : c; }

// The full, long form of `path` (no relative parts, no 8.3 names), or the
// path itself when the system cannot make one.
std::wstring full_long_path(const std::wstring& path) {
  // Both calls return 0 on failure and the needed size when the buffer is too small, so only a
  // result strictly between counts. GetLongPathNameW fails for a file that does not exist; the
  // full path is then kept as it is.
  std::vector<wchar_t> full(32768);
  const DWORD made = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  std::wstring result = made > 0 && made < full.size() ? std::wstring(full.data(), made) : path;
  std::vector<wchar_t> long_form(32768);
  const DWORD lengthened =
      GetLongPathNameW(result.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
  if (lengthened > 0 && lengthened < long_form.size()) result.assign(long_form.data(), lengthened);
  return result;
}

}  // namespace

bool same_path(std::wstring_view a, std::wstring_view b) {
  a = without_prefix(a);
  b = without_prefix(b);
  // Two empty paths are not the same place. Paths of different length cannot match, as changing
  // slashes or ignoring case keeps the length: C:/App/a.exe and c:\app\A.EXE are equal.
  if (a.empty() || a.size() != b.size()) return false;
  std::wstring left(a);
  std::wstring right(b);
  for (wchar_t& c : left) c = slash_of(c);
  for (wchar_t& c : right) c = slash_of(c);
  // The file system's own rule: an ordinal comparison without case.
  return CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                              static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

std::string_view package_type_of(std::wstring_view executable, std::wstring_view component_path) {
  return !component_path.empty() && same_path(executable, component_path) ? "msi" : "unpackaged";
}

std::optional<std::wstring> installed_component_path(std::wstring_view component) {
  // Only when asked, and only the system's own copy.
  HMODULE msi = LoadLibraryExW(L"msi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (msi == nullptr) return std::nullopt;
  using Locate = INSTALLSTATE(WINAPI*)(LPCWSTR, LPWSTR, LPDWORD);
  const auto locate = reinterpret_cast<Locate>(
      reinterpret_cast<void*>(GetProcAddress(msi, "MsiLocateComponentW")));
  if (locate == nullptr) {
    FreeLibrary(msi);
    return std::nullopt;
  }
  const std::wstring id(component);
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  INSTALLSTATE state = locate(id.c_str(), path.data(), &length);
  if (state == INSTALLSTATE_MOREDATA) {
    // On INSTALLSTATE_MOREDATA, length holds the characters needed without the terminating null,
    // hence the extra one. The next call takes length as the buffer size again, so it must be set
    // anew.
    path.assign(length + 1, L'\0');
    length = static_cast<DWORD>(path.size());
    state = locate(id.c_str(), path.data(), &length);
  }
  FreeLibrary(msi);
  // Only a file that is there counts: an absent or broken install is none.
  if (state != INSTALLSTATE_LOCAL) return std::wstring();
  path.resize(length);
  return path;
}

std::string package_type_of_program(std::wstring executable) {
  if (executable.empty()) {
    std::vector<wchar_t> own(32768);
    const DWORD length = GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
    // A truncated name comes back with the full buffer size as its length; comparing such a
    // partial path could give a wrong answer.
    if (length == 0 || length >= own.size()) return "unknown";
    executable.assign(own.data(), length);
  }
  const auto component = installed_component_path(kProgramComponent);
  if (!component) return "unknown";
  if (component->empty()) return "unpackaged";
  return std::string(package_type_of(full_long_path(executable), full_long_path(*component)));
}

}  // namespace velquor::platform::win32
