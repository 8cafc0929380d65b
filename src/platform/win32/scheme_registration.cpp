/*
 * Turns a scheme and a program path into registry values, then writes or deletes them below a
 * classes key that the caller opened. scheme_registration() only computes the list;
 * register_scheme() clears the old key through unregister_scheme() and writes the list in order.
 * Both registry functions stop at the first system call that fails and return its code.
 */
#include "platform/win32/scheme_registration.hpp"

namespace velquor::platform::win32 {

std::vector<RegistryValue> scheme_registration(const std::wstring& scheme,
                                               const std::wstring& program) {
  const std::wstring quoted = L"\"" + program + L"\"";
  return {
      {scheme, L"", L"URL:Velquor link"},
      {scheme, L"URL Protocol", L""},
      {scheme + L"\\DefaultIcon", L"", quoted + L",0"},
      // The link is one argument, quoted, so spaces in it cannot split it.
      {scheme + L"\\shell\\open\\command", L"", quoted + L" \"%1\""},
  };
}

std::expected<void, LONG> register_scheme(HKEY classes, const std::wstring& scheme,
                                          const std::wstring& program) {
  // A missing key counts as success here, so a first registration goes on to the writes.
  if (auto removed = unregister_scheme(classes, scheme); !removed) return removed;
  for (const auto& value : scheme_registration(scheme, program)) {
    HKEY raw = nullptr;
    LONG status = ::RegCreateKeyExW(classes, value.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, &raw, nullptr);
    if (status != ERROR_SUCCESS) return std::unexpected(status);
    const UniqueRegKey key(raw);
    // The size is in bytes and includes the terminating null, so the empty "URL Protocol" value is
    // stored as 2 bytes.
    status = ::RegSetValueExW(key.get(), value.name.empty() ? nullptr : value.name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.data.c_str()),
                              static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return std::unexpected(status);
  }
  return {};
}

std::expected<void, LONG> unregister_scheme(HKEY classes, const std::wstring& scheme) {
  const LONG status = ::RegDeleteTreeW(classes, scheme.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return std::unexpected(status);
  return {};
}

}  // namespace velquor::platform::win32
