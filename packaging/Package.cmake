# The Debian package, built from the install rules by CPack:
#   cmake --build build --target package   ->   build/quillo_<version>_<arch>.deb
# Depends: what dpkg-shlibdeps finds for the binary, plus what Qt loads at run time (the
# platform plugin, the SVG icon engine and image plugin), a CJK font for the Chinese
# interface and Qt's own Chinese texts. The desktop database, the icon cache and the
# manual-page index are refreshed by the file triggers of desktop-file-utils,
# gtk-update-icon-cache and man-db, so the package needs no maintainer scripts.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillo)
set(CPACK_PACKAGE_VERSION ${QUILLO_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillo developers")
set(CPACK_PACKAGE_CONTACT "${QUILLO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draw on the screen, point with a laser, snapshot a region")
set(CPACK_PACKAGE_DESCRIPTION "Quillo is a screen-annotation tool for X11 desktops (and Wayland
through XWayland). It waits in the system tray; a global hot key lays a
transparent canvas over every screen, on which you draw freehand ink with
the mouse or a pen tablet, erase and undo strokes, point with a fading
laser trail, save a region of the screen as a PNG file and to the
clipboard, or let clicks pass through to the applications below.
.
Desktop shortcuts and scripts drive it with quillo --toggle and the other
command-line actions, or over D-Bus. The interface is in Simplified Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLO_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6svg6, qt6-qpa-plugins, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei | fonts-arphic-ukai, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
