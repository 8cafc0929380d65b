#include "platform/win32/system_services.hpp"

#include <string>

#include "platform/win32/unique_handle.hpp"

namespace velquor::platform {

namespace {

using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W exists only on newer systems (it gives processes running as
// SYSTEM their own directory); elsewhere GetTempPathW gives the same answer
// for everyone else. kernel32 is loaded in every process, so looking the
// function up costs one table search and needs no handle of our own.
GetTempPathFunction temp_path_function() {
  if (const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll")) {
    if (const FARPROC found = ::GetProcAddress(kernel32, "GetTempPath2W")) {
      // Through void(*)() because FARPROC's own type differs from the
      // function's; the exported function has exactly this signature.
      return reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void (*)()>(found));
    }
  }
  return &::GetTempPathW;
}

}  // namespace

std::chrono::system_clock::time_point Win32SystemServices::now() const {
  using namespace std::chrono;
  // 100-nanosecond intervals since 1601-01-01 UTC.
  using FileTimeTicks = duration<long long, std::ratio<1, 10'000'000>>;
  constexpr long long kTicksFrom1601To1970 = 116'444'736'000'000'000LL;

  FILETIME file_time;
  ::GetSystemTimePreciseAsFileTime(&file_time);
  const unsigned long long ticks =
      (static_cast<unsigned long long>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
  if (ticks <= static_cast<unsigned long long>(kTicksFrom1601To1970)) return system_clock::time_point{};

  // The clock's own duration may be too narrow for the far future; the
  // time saturates there instead of wrapping round.
  const auto since_1970 = FileTimeTicks(static_cast<long long>(ticks - kTicksFrom1601To1970));
  const auto limit = duration_cast<FileTimeTicks>(system_clock::duration::max());
  if (since_1970 >= limit) return system_clock::time_point::max();
  return system_clock::time_point(duration_cast<system_clock::duration>(since_1970));
}

std::optional<std::filesystem::path> Win32SystemServices::temp_dir() const {
  const GetTempPathFunction get_temp_path = temp_path_function();
  std::wstring buffer(MAX_PATH + 1, L'\0');
  // A too small buffer is answered with the size needed; the directory may
  // change between two calls, so a few rounds are allowed.
  for (int round = 0; round < 3; ++round) {
    const DWORD length = get_temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(std::move(buffer));
    }
    buffer.resize(length);
  }
  return std::nullopt;
}

}  // namespace velquor::platform
