# The application's icons for the Windows build, drawn by the same generator
# as the Linux package's (packaging/make_icons.cpp). The generator is built
# for the build machine with its own compiler (packaging/host), as a project
# of its own inside this build tree, and run there; no image is kept in the
# source tree.
#
# Sets VELQUOR_HOST_ICON_DIR (the generator's output folder) and
# VELQUOR_ICO_FILE (its icon.ico), made by the target velquor_host_icons.
include(ExternalProject)

set(_host_dir ${CMAKE_BINARY_DIR}/host-icons)
set(_generator ${_host_dir}/build/velquor_make_icons)
ExternalProject_Add(velquor_icon_generator
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging/host
  BINARY_DIR ${_host_dir}/build
  # No toolchain file: the build machine's compiler.
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target velquor_make_icons
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_generator})

set(VELQUOR_HOST_ICON_DIR ${_host_dir}/generated)
set(VELQUOR_ICO_FILE ${VELQUOR_HOST_ICON_DIR}/icons/icon.ico)
add_custom_command(
  OUTPUT ${VELQUOR_ICO_FILE}
  COMMAND ${_generator} ${VELQUOR_HOST_ICON_DIR} ai.velquor.desktop
  DEPENDS ${_generator} velquor_icon_generator
  COMMENT "Drawing the application icons"
  VERBATIM)
add_custom_target(velquor_host_icons DEPENDS ${VELQUOR_ICO_FILE})
