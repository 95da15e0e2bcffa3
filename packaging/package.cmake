# Installation layout and the Debian package (cpack -G DEB in the build folder).
# Every installed name follows the application identifier, so that desktops match the window to its entry.
include(GNUInstallDirs)

set(VD_APP_ID com.vellmark.vellmark-display)
set(VD_PACKAGE vellmark-display)
set(VD_PACKAGING ${CMAKE_CURRENT_LIST_DIR})
set(VD_MAINTAINER "Mara Vellmark <mara@vellmark.com>")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The build keeps its target name; installed, the program carries the package's name. Stripped here,
# because install(PROGRAMS) is outside what CPack's own stripping reaches.
install(PROGRAMS $<TARGET_FILE:vellmark_display> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${VD_PACKAGE})
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
  --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${VD_PACKAGE}\"
  COMMAND_ERROR_IS_FATAL ANY)")

install(FILES ${VD_PACKAGING}/${VD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${VD_PACKAGING}/${VD_APP_ID}.metainfo.xml ${VD_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icons of the configuration's list, in the hicolor theme; 128x128@2x is the 128 icon at scale 2.
set(VD_HICOLOR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon "32x32" "128x128" "128x128@2")
  string(REPLACE "@2" "@2x" file ${icon})
  install(FILES ${VD_PACKAGING}/icons/${file}.png DESTINATION ${VD_HICOLOR}/${icon}/apps RENAME ${VD_APP_ID}.png)
endforeach()
install(FILES ${VD_PACKAGING}/icons/${VD_APP_ID}.svg DESTINATION ${VD_HICOLOR}/scalable/apps)

# Start at login: an XDG autostart entry kept out of the autostart folders until an operator copies it
# there, and a systemd user unit for sessions without XDG autostart.
install(FILES ${VD_PACKAGING}/autostart.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/${VD_PACKAGE}/autostart
        RENAME ${VD_APP_ID}.desktop)
install(FILES ${VD_PACKAGING}/${VD_PACKAGE}.service DESTINATION lib/systemd/user)

set(VD_DOC ${CMAKE_INSTALL_DATADIR}/doc/${VD_PACKAGE})
configure_file(${VD_PACKAGING}/changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz COMMAND gzip -9nkf changelog DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_target(vd_changelog ALL DEPENDS changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${VD_PACKAGING}/copyright DESTINATION ${VD_DOC})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${VD_DOC})
# Timers that switch the display off at night and on in the morning: examples an operator copies into
# ~/.config/systemd/user/, never enabled by the package.
install(FILES ${VD_PACKAGING}/examples/vellmark-display-off.service ${VD_PACKAGING}/examples/vellmark-display-off.timer
              ${VD_PACKAGING}/examples/vellmark-display-on.service ${VD_PACKAGING}/examples/vellmark-display-on.timer
        DESTINATION ${VD_DOC}/examples)

# The manual page, compressed as Debian keeps them.
configure_file(${VD_PACKAGING}/${VD_PACKAGE}.1.in ${VD_PACKAGE}.1 @ONLY)
add_custom_command(OUTPUT ${VD_PACKAGE}.1.gz COMMAND gzip -9nkf ${VD_PACKAGE}.1
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${VD_PACKAGE}.1)
add_custom_target(vd_manpage ALL DEPENDS ${VD_PACKAGE}.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VD_PACKAGE}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VD_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VD_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "display client for information screens")
set(CPACK_PACKAGE_DESCRIPTION "Shows a configured web page full-window and loads it anew at a set
interval. An operator enters the address, the interval and whether the display
switches itself on at start; Escape switches it off. Built on GTK 4 and
WebKitGTK.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Framed video: H.264 needs libav; the quiet audio sink for boxes without sound is in plugins-bad.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, gstreamer1.0-plugins-bad")
# gapplication, which the example timers and the remote actions use.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libglib2.0-bin")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
