# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 toolchain
# (package g++-mingw-w64-x86-64-posix). The posix thread model gives
# std::thread and std::mutex; the runtime is linked statically so that the
# programs need no DLL beside them, under Wine or on a real system.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# CTest runs the built programs through Wine (package wine64), by way of
# wine-test-run beside this file.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_velquor_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_velquor_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_velquor_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_velquor_triple}-windres)

# Libraries and headers come from the MinGW sysroot only, never from the
# build machine's /usr; build tools still come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_velquor_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test-run)
