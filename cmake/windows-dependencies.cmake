# The Windows build's stand-ins for the libraries the Linux build finds with
# pkg-config and find_package. They take the same target names, so the rest
# of the build links to them unchanged.

# IDNA: the system's IdnToAscii (normaliz.dll) replaces libidn2; the URL
# library compiles idna_win32.cpp instead of idna_libidn2.cpp.
add_library(PkgConfig::LIBIDN2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::LIBIDN2 INTERFACE normaliz)

# nlohmann-json is header-only: Debian's headers serve every target. Only
# the nlohmann/ folder is put on the include path, through a link in the
# build tree, because /usr/include itself would shadow the MinGW C headers.
find_path(VELQUOR_NLOHMANN_JSON_DIR nlohmann/json.hpp
          PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELQUOR_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
set(_velquor_json_include ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${_velquor_json_include})
file(CREATE_LINK ${VELQUOR_NLOHMANN_JSON_DIR}/nlohmann ${_velquor_json_include}/nlohmann
     SYMBOLIC COPY_ON_ERROR)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_velquor_json_include})
