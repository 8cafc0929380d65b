# The Debian package, built by CPack's DEB generator:
#
#   cmake --build <build> --target package      (scripts/package does it all)
#
# It holds what `cmake --install` installs (the binary, the desktop entry that
# registers the velquor: scheme, the hicolor icons, the AppStream metadata)
# plus the files Debian asks of every package: the copyright notice, a
# changelog and a manual page. The version is the project's; the
# dependencies are computed by dpkg-shlibdeps from the binary's shared
# libraries. No maintainer scripts: the desktop database and the icon cache
# are refreshed by the triggers of the packages that own them.

set(_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/velquor-desktop)
set(_debian_build ${CMAKE_CURRENT_BINARY_DIR}/debian)

# The changelog's date is the release date, in the form dpkg wants.
execute_process(COMMAND date -u -R -d "${VELQUOR_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE VELQUOR_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _date_result)
if(NOT _date_result EQUAL 0)
  message(FATAL_ERROR "VELQUOR_RELEASE_DATE is not a date: ${VELQUOR_RELEASE_DATE}")
endif()
configure_file(debian/changelog.in ${_debian_build}/changelog @ONLY)

# Debian compresses changelogs and manual pages with gzip -9, without a name
# or time stamp in the header, so the package builds the same every time.
set(_compressed)
foreach(_pair "changelog|${_debian_build}/changelog" "velquor.1|${CMAKE_CURRENT_SOURCE_DIR}/debian/velquor.1")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _source)
  add_custom_command(
    OUTPUT ${_debian_build}/${_name}.gz
    COMMAND gzip -9 -n -c ${_source} > ${_debian_build}/${_name}.gz
    DEPENDS ${_source}
    VERBATIM)
  list(APPEND _compressed ${_debian_build}/${_name}.gz)
endforeach()
add_custom_target(velquor_debian_docs ALL DEPENDS ${_compressed})

install(FILES debian/copyright DESTINATION ${_doc_dir} COMPONENT ${VELQUOR_INSTALL_COMPONENT})
install(FILES ${_debian_build}/changelog.gz DESTINATION ${_doc_dir}
        COMPONENT ${VELQUOR_INSTALL_COMPONENT})
install(FILES ${_debian_build}/velquor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT ${VELQUOR_INSTALL_COMPONENT})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velquor-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velquor)
set(CPACK_PACKAGE_CONTACT "Velquor <desktop@velquor.ai>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velquor — live US market scanners, screeners & charts")
# Each line becomes one line of the long description; CPack indents them.
set(CPACK_PACKAGE_DESCRIPTION
"Velquor Desktop hosts the Velquor markets terminal in windows of its own:
live scanners, screeners, charts and news for US stocks, with three
reusable pop-out windows for charts and panels.
.
It keeps running in the system tray when its windows are closed, so that
price alerts still arrive as desktop notifications, opens velquor:// links
from other programs in the running instance, and offers system-wide
shortcuts for the symbol search and the workspaces. When the site cannot
be reached, a window says what failed and tries again by itself.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velquor.ai")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# GIO finds the handler of velquor: links only through the MIME cache that
# desktop-file-utils' trigger writes from the desktop entry.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS desktop-file-utils)
# Directories and files as Debian expects them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
