#pragma once

#include <expected>
#include <string>
#include <vector>

#include "platform/win32/handles.hpp"

namespace velquor::platform::win32 {

// One value the registration writes: under `key` (relative to the classes
// root), the value `name` ("" for the key's default value) as a string.
struct RegistryValue {
  std::wstring key;
  std::wstring name;
  std::wstring data;
  bool operator==(const RegistryValue&) const = default;
};

// What makes Windows start `program` with a link of `scheme` as its one
// argument: the URL-protocol class key with its description and the
// "URL Protocol" marker, the icon, and the open command.
std::vector<RegistryValue> scheme_registration(const std::wstring& scheme,
                                               const std::wstring& program);

// Writes the registration under `classes`, which is
// HKEY_CURRENT_USER\Software\Classes for the user's own registration (no
// administrator rights needed, seen by that user only). An earlier
// registration of the scheme is replaced whole. The error is the system's.
std::expected<void, LONG> register_scheme(HKEY classes, const std::wstring& scheme,
                                          const std::wstring& program);
// Removes the scheme's key with everything below it; a scheme that is not
// registered is not an error.
std::expected<void, LONG> unregister_scheme(HKEY classes, const std::wstring& scheme);

}  // namespace velquor::platform::win32
