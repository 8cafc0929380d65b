# Installs the desktop-integration component into a fresh prefix and checks
# that every file a desktop needs is there.
# Usage: cmake -DBUILD_DIR=<build> -DPREFIX=<dir> -P check_install.cmake
if(NOT BUILD_DIR OR NOT PREFIX)
  message(FATAL_ERROR "BUILD_DIR and PREFIX are required")
endif()
file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
          --component desktop-integration
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  share/applications/ai.velquor.desktop.desktop
  share/metainfo/ai.velquor.desktop.metainfo.xml
  share/icons/hicolor/16x16/apps/ai.velquor.desktop.png
  share/icons/hicolor/32x32/apps/ai.velquor.desktop.png
  share/icons/hicolor/48x48/apps/ai.velquor.desktop.png
  share/icons/hicolor/64x64/apps/ai.velquor.desktop.png
  share/icons/hicolor/128x128/apps/ai.velquor.desktop.png
  share/icons/hicolor/256x256/apps/ai.velquor.desktop.png
  share/icons/hicolor/512x512/apps/ai.velquor.desktop.png
  share/icons/hicolor/128x128@2/apps/ai.velquor.desktop.png
)
set(missing)
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()

file(READ "${PREFIX}/share/applications/ai.velquor.desktop.desktop" entry)
foreach(line "Exec=velquor %U" "Icon=ai.velquor.desktop" "MimeType=x-scheme-handler/velquor;")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks '${line}'")
  endif()
endforeach()
file(READ "${PREFIX}/share/metainfo/ai.velquor.desktop.metainfo.xml" meta)
string(FIND "${meta}" "<release version=\"0.3.4\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the metainfo lacks the release 0.3.4")
endif()
message(STATUS "installed ${PREFIX}: all files present")
