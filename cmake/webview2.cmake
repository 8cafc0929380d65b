# The WebView2 SDK for the Windows build: one pinned version of NuGet's
# Microsoft.Web.WebView2, restored with the .NET SDK's `dotnet restore
# --locked-mode` from cmake/webview2/ into the build tree. The committed lock
# file records the package's content hash, and a locked restore refuses a
# package that does not match it (or a project that no longer matches the
# lock file). Nothing of the SDK is committed.
#
# Of the package only two files are used: the C/C++ header WebView2.h and
# the 64-bit WebView2Loader.dll. The static loader library is built for
# Microsoft's compiler and does not link with MinGW-w64, so the program
# loads the DLL at run time from its own folder; the DLL is copied beside
# the executables that need it (velquor_webview2_ship_loader).
#
# Defines:
#   webview2_sdk           an interface target: the header, the MinGW
#                          compatibility header and -luuid
#   VELQUOR_WEBVIEW2_LOADER  the path of the restored x64 WebView2Loader.dll

set(_wv2_source ${CMAKE_CURRENT_LIST_DIR}/webview2)
set(_wv2_work ${CMAKE_BINARY_DIR}/webview2-sdk)
file(STRINGS ${_wv2_source}/webview2-sdk.csproj _wv2_reference
     REGEX "PackageReference Include=\"Microsoft.Web.WebView2\"")
string(REGEX MATCH "Version=\"\\[([0-9.]+)\\]\"" _ "${_wv2_reference}")
set(VELQUOR_WEBVIEW2_VERSION ${CMAKE_MATCH_1})
if(NOT VELQUOR_WEBVIEW2_VERSION)
  message(FATAL_ERROR "cmake/webview2/webview2-sdk.csproj pins no version of Microsoft.Web.WebView2")
endif()

find_program(VELQUOR_DOTNET dotnet)
if(NOT VELQUOR_DOTNET)
  message(FATAL_ERROR "The Windows build needs the .NET SDK (dotnet on PATH) to restore "
                      "the WebView2 SDK from NuGet")
endif()

# The project is restored from a copy in the build tree, so that the
# restore's own files (obj/) never land in the source tree.
configure_file(${_wv2_source}/webview2-sdk.csproj ${_wv2_work}/webview2-sdk.csproj COPYONLY)
configure_file(${_wv2_source}/packages.lock.json ${_wv2_work}/packages.lock.json COPYONLY)
set(_wv2_package ${_wv2_work}/packages/microsoft.web.webview2/${VELQUOR_WEBVIEW2_VERSION})
set(_wv2_stamp ${_wv2_work}/restored-${VELQUOR_WEBVIEW2_VERSION})
if(NOT EXISTS ${_wv2_stamp} OR ${_wv2_source}/packages.lock.json IS_NEWER_THAN ${_wv2_stamp})
  message(STATUS "Restoring Microsoft.Web.WebView2 ${VELQUOR_WEBVIEW2_VERSION} (locked)")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${VELQUOR_DOTNET} restore ${_wv2_work}/webview2-sdk.csproj --locked-mode
            --packages ${_wv2_work}/packages
    RESULT_VARIABLE _wv2_result
    OUTPUT_VARIABLE _wv2_output
    ERROR_VARIABLE _wv2_output)
  if(NOT _wv2_result EQUAL 0)
    message(FATAL_ERROR "dotnet restore --locked-mode of the WebView2 SDK failed:\n${_wv2_output}")
  endif()
  file(TOUCH ${_wv2_stamp})
endif()

set(_wv2_include ${_wv2_package}/build/native/include)
set(VELQUOR_WEBVIEW2_LOADER ${_wv2_package}/build/native/x64/WebView2Loader.dll)
foreach(_wv2_file ${_wv2_include}/WebView2.h ${VELQUOR_WEBVIEW2_LOADER})
  if(NOT EXISTS ${_wv2_file})
    message(FATAL_ERROR "The restored WebView2 SDK lacks ${_wv2_file}")
  endif()
endforeach()

# WebView2.h includes "EventToken.h"; MinGW-w64 ships the header as
# eventtoken.h, and the build machine's file system tells the two apart.
set(_wv2_compat ${_wv2_work}/compat)
file(WRITE ${_wv2_compat}/EventToken.h.in
     "// Written by cmake/webview2.cmake: MinGW-w64 names this header in lower case.\n"
     "#pragma once\n#include <eventtoken.h>\n")
configure_file(${_wv2_compat}/EventToken.h.in ${_wv2_compat}/EventToken.h COPYONLY)

add_library(webview2_sdk INTERFACE)
# As system headers: the generated header is not ours to warn about.
target_include_directories(webview2_sdk SYSTEM INTERFACE ${_wv2_include} ${_wv2_compat})
# The header defines its own IID_ constants (selectany), so they link as
# they are; __uuidof of its interfaces would not link with MinGW-w64 without
# a __CRT_UUID_DECL for each, so the code names IIDs by their constants.
# -luuid gives the system's own (IID_IUnknown and the like).
target_link_libraries(webview2_sdk INTERFACE uuid ole32 oleaut32)

# Copies the loader DLL beside the executable `target` after it is linked:
# the program loads it from its own folder only.
function(velquor_webview2_ship_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELQUOR_WEBVIEW2_LOADER}
            $<TARGET_FILE_DIR:${target}>/WebView2Loader.dll
    VERBATIM)
endfunction()
