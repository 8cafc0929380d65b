#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquor::platform::win32 {

// The installer's component whose key path is velquor.exe
// (packaging/windows/velquor.wxs.in, component "Executable"). Windows
// Installer knows where it put the file by this identifier; it never
// changes.
inline constexpr std::wstring_view kProgramComponent = L"{3F0B9A4E-7D5C-4B52-8F0E-6F2D1C9A7B05}";

// Whether two absolute Windows paths name the same place as the system
// compares names: without case, with either slash, with or without the
// "\\?\" prefix. The paths are taken as given; see same_file.
bool same_path(std::wstring_view a, std::wstring_view b);

// What app.package_type answers on Windows: "msi" when `component_path`
// (where Windows Installer has the program's component, empty when it has
// none for this user) is the running program `executable`; "unpackaged"
// otherwise. Where the program lives says nothing: a copy beside the
// installed one, or one the installer did not put there, is unpackaged.
std::string_view package_type_of(std::wstring_view executable, std::wstring_view component_path);

// Asks Windows Installer where the component is installed for this user
// (MsiLocateComponentW in msi.dll, loaded from System32 when asked). It
// reads the installer's records in the registry; no process is started or
// waited on. Empty when the component is not installed; nothing when
// Windows Installer cannot be asked.
std::optional<std::wstring> installed_component_path(std::wstring_view component);

// The package type of the program at `executable` (the running program's
// GetModuleFileNameW when empty): its full long path against the
// component's. "unknown" when Windows Installer cannot be asked.
std::string package_type_of_program(std::wstring executable = {});

}  // namespace velquor::platform::win32
