// Prints the package type the program would report if it ran from the path
// given: tests/windows-package/test-msi asks it about the installed
// velquor.exe and about a copy of it, after installing the MSI.
//
//   velquor-package-probe PATH

#include <cstdio>

#include "platform/win32/installer_record.hpp"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: velquor-package-probe PATH\n", stderr);
    return 2;
  }
  std::printf("%s\n", velquor::platform::win32::package_type_of_program(argv[1]).c_str());
  return 0;
}
