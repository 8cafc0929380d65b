// velquor-register: makes Windows hand velquor: links to the shell for the
// current user, or takes that back. Run by the installer after copying the
// program and before removing it; the shell itself never registers.
//
//   velquor-register install [program.exe]   (default: velquor.exe beside this tool)
//   velquor-register uninstall
//
// Exit status 0 on success, 1 on a failure (with a line on standard error),
// 2 on a wrong command line.

#include <cstdio>
#include <cwchar>
#include <filesystem>

#include <shlobj.h>
#include <string>

#include "platform/win32/scheme_registration.hpp"

namespace {

using namespace velquor::platform::win32;

constexpr wchar_t kScheme[] = L"velquor";
constexpr wchar_t kClassesKey[] = L"Software\\Classes";

std::wstring beside_this_tool(const wchar_t* name) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return name;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return (std::filesystem::path(path).parent_path() / name).wstring();
}

int usage() {
  std::fputs("usage: velquor-register install [program.exe] | uninstall\n", stderr);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return usage();
  const std::wstring command = argv[1];
  if (!((command == L"install" && argc <= 3) || (command == L"uninstall" && argc == 2))) return usage();

  HKEY raw = nullptr;
  const LONG opened = ::RegCreateKeyExW(HKEY_CURRENT_USER, kClassesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &raw, nullptr);
  if (opened != ERROR_SUCCESS) {
    std::fprintf(stderr, "velquor-register: cannot open HKEY_CURRENT_USER\\Software\\Classes (error %ld)\n", opened);
    return 1;
  }
  const UniqueRegKey classes(raw);

  if (command == L"install") {
    std::wstring program = argc == 3 ? std::wstring(argv[2]) : beside_this_tool(L"velquor.exe");
    program = std::filesystem::absolute(program).wstring();
    if (auto done = register_scheme(classes.get(), kScheme, program); !done) {
      std::fprintf(stderr, "velquor-register: cannot register velquor: links (error %ld)\n", done.error());
      return 1;
    }
  } else if (auto done = unregister_scheme(classes.get(), kScheme); !done) {
    std::fprintf(stderr, "velquor-register: cannot remove the velquor: registration (error %ld)\n", done.error());
    return 1;
  }
  // Explorer caches associations; this tells it to read them again.
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return 0;
}
