# Debian package of the product executable (make package, or cpack -G DEB in
# a configured build directory). Installs the program, its desktop entry,
# hicolor icons, AppStream metainfo and the Debian documentation files.
# Only the `pelorinhall` target is packaged; the e2e executable never is.

set(PH_APP_ID "com.varnel.hall")
set(PH_PKG_NAME "varnel-hall")
set(PH_PKG_VERSION "1.0.0")
set(PH_PKG_SUMMARY "PelorinHall 客户端")
set(PELORINHALL_MAINTAINER "Varnel <hall@varnel.com>" CACHE STRING "Maintainer field of the Debian package")

include(GNUInstallDirs)

# Files and directories in the package get fixed modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# `cpack` installs what has been built; it must not rebuild everything (the
# Makefile builds only the product target before packaging).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS pelorinhall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The packaging marker of the installed (and stripped) program records that it
# came in a Debian package: its kind is overwritten in place, and packaging
# fails unless the unpackaged marker is found exactly once. The marker's
# prefix and unpackaged kind are read from the header that defines them;
# "deb" is the Debian kind's code (host::markerCode).
file(STRINGS ${CMAKE_SOURCE_DIR}/src/host/desktop/packaging_marker.h ph_marker_prefix_line
  REGEX "kMarkerPrefix = \"[^\"]+\"")
file(STRINGS ${CMAKE_SOURCE_DIR}/src/host/desktop/packaging_marker.h ph_marker_kind_line
  REGEX "kUnpackagedKind = \"[^\"]+\"")
string(REGEX REPLACE ".*kMarkerPrefix = \"([^\"]+)\".*" "\\1" PH_MARKER_PREFIX "${ph_marker_prefix_line}")
string(REGEX REPLACE ".*kUnpackagedKind = \"([^\"]+)\".*" "\\1" PH_MARKER_UNPACKAGED "${ph_marker_kind_line}")
if(NOT PH_MARKER_PREFIX MATCHES "^[A-Z-]+=$" OR NOT PH_MARKER_UNPACKAGED MATCHES "^[a-z]+$")
  message(FATAL_ERROR "packaging: cannot read the packaging marker from src/host/desktop/packaging_marker.h")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/host/desktop/packaging_marker.h)
set(PH_MARKER_TOOL ${CMAKE_SOURCE_DIR}/tools/set_packaging_marker.py)
string(CONFIGURE [[
set(ph_installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/pelorinhall")
execute_process(COMMAND "@Python3_EXECUTABLE@" "@PH_MARKER_TOOL@" "${ph_installed}"
                        "@PH_MARKER_PREFIX@" "@PH_MARKER_UNPACKAGED@" deb
                RESULT_VARIABLE ph_marker_rc)
if(NOT ph_marker_rc EQUAL 0)
  message(FATAL_ERROR "packaging: the Debian kind could not be written into ${ph_installed}")
endif()
]] ph_marker_code @ONLY)
install(CODE "${ph_marker_code}")

install(FILES ${CMAKE_SOURCE_DIR}/assets/${PH_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/assets/${PH_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32x32 128x128 256x256)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
    RENAME ${PH_APP_ID}.png)
endforeach()

# /usr/share/doc/<package>: copyright and the (native package) changelog,
# compressed without a timestamp so the package is reproducible.
set(ph_doc_dir ${CMAKE_BINARY_DIR}/packaging/doc)
file(MAKE_DIRECTORY ${ph_doc_dir})
file(WRITE ${ph_doc_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: PelorinHall

Files: *
Copyright: 2026 Varnel
License: proprietary
 All rights reserved.
")
file(WRITE ${ph_doc_dir}/changelog
"${PH_PKG_NAME} (${PH_PKG_VERSION}) stable; urgency=medium

  * Release ${PH_PKG_VERSION}.

 -- ${PELORINHALL_MAINTAINER}  Wed, 16 Dec 2026 00:00:00 +0000
")
execute_process(COMMAND gzip -9 -n -f -k ${ph_doc_dir}/changelog RESULT_VARIABLE ph_gzip_rc)
if(NOT ph_gzip_rc EQUAL 0)
  message(FATAL_ERROR "packaging: gzip of the changelog failed (${ph_gzip_rc})")
endif()
install(FILES ${ph_doc_dir}/copyright ${ph_doc_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PH_PKG_NAME})

# Manual page of the program.
file(WRITE ${ph_doc_dir}/pelorinhall.1
".TH PELORINHALL 1 \"2026-12-16\" \"PelorinHall ${PH_PKG_VERSION}\" \"User Commands\"
.SH NAME
pelorinhall \\- PelorinHall desktop client
.SH SYNOPSIS
.B pelorinhall
.SH DESCRIPTION
.B pelorinhall
opens the PelorinHall service in a desktop window.
It reads no configuration files and takes no command-line arguments.
")
execute_process(COMMAND gzip -9 -n -f -k ${ph_doc_dir}/pelorinhall.1 RESULT_VARIABLE ph_gzip_rc)
if(NOT ph_gzip_rc EQUAL 0)
  message(FATAL_ERROR "packaging: gzip of the manual page failed (${ph_gzip_rc})")
endif()
install(FILES ${ph_doc_dir}/pelorinhall.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${PH_PKG_NAME}")
set(CPACK_PACKAGE_VERSION "${PH_PKG_VERSION}")
set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_CONTACT "${PELORINHALL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PH_PKG_SUMMARY}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")

set(CPACK_DEBIAN_PACKAGE_NAME "${PH_PKG_NAME}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${PH_PKG_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELORINHALL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The extended description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "PelorinHall opens the PelorinHall service in a desktop window
built on GTK 3 and WebKitGTK.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window title and the client's own pages are Chinese: without a CJK font
# they show as boxes. A recommendation, as any CJK font serves.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")

include(CPack)
