# Installation into the usual Linux places, and the Debian package (cpack).
include(GNUInstallDirs)

# One name for the desktop entry, the AppStream id and the icon, so menus and software
# centres can tie them together.
set(KOVALIN_APP_ID io.github.kovalin.Kovalin)

install(TARGETS kovalin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The windows' module, where the program's run path finds it.
install(TARGETS kovalin_gui LIBRARY DESTINATION ${KOVALIN_MODULE_DIR})
# The manual page, with the project's version and release date, compressed as Debian keeps
# manual pages (-n: the same bytes on every build).
configure_file(${PROJECT_SOURCE_DIR}/data/kovalin.1.in ${PROJECT_BINARY_DIR}/kovalin.1 @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/kovalin.1.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/kovalin.1 > ${PROJECT_BINARY_DIR}/kovalin.1.gz
  DEPENDS ${PROJECT_BINARY_DIR}/kovalin.1 VERBATIM)
add_custom_target(kovalin_manual ALL DEPENDS ${PROJECT_BINARY_DIR}/kovalin.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/kovalin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/data/${KOVALIN_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/data/${KOVALIN_APP_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${KOVALIN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${KOVALIN_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size IN LISTS KOVALIN_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/ui/resources/icons/kovalin-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${KOVALIN_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/ui/resources/icons/kovalin.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${KOVALIN_APP_ID}.svg)

# Restart hints for node_exporter's textfile collector: a service and its timer, installed
# into the system's unit folder and not enabled. The service names the program where it is
# installed, which is known only when installing (--prefix, or the package's /usr): it is
# written then.
set(KOVALIN_UNIT_DIR lib/systemd/system)
install(CODE "
  set(KOVALIN_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kovalin\")
  configure_file(${PROJECT_SOURCE_DIR}/data/kovalin-textfile.service.in
    ${PROJECT_BINARY_DIR}/units/kovalin-textfile.service @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/units/kovalin-textfile.service
  ${PROJECT_SOURCE_DIR}/data/kovalin-textfile.timer DESTINATION ${KOVALIN_UNIT_DIR})
# A sample alert rule for Prometheus.
install(FILES ${PROJECT_SOURCE_DIR}/data/kovalin.rules.yml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kovalin/examples)

# The privileged helper, and the polkit action that lets pkexec start it for the desktop's
# user. The action names the helper where it is installed (pkexec picks the action by that
# path), known only when installing: it is written then.
install(TARGETS kovalin_helper RUNTIME DESTINATION ${KOVALIN_HELPER_DIR})
install(CODE "
  set(KOVALIN_HELPER \"\${CMAKE_INSTALL_PREFIX}/${KOVALIN_HELPER_DIR}/kovalin-helper\")
  configure_file(${PROJECT_SOURCE_DIR}/data/org.kovalin.read-all-processes.policy.in
    ${PROJECT_BINARY_DIR}/polkit/org.kovalin.read-all-processes.policy @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/polkit/org.kovalin.read-all-processes.policy
  DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)

# Debian looks for the licence under this name, and for the changelog of a package made from
# its own source (a native one, as this is) as changelog.gz, compressed all it can be.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kovalin
  RENAME copyright)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/data/debian/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog VERBATIM)
add_custom_target(kovalin_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kovalin)
# Where the package departs from lintian's rules, and why (in the file).
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME kovalin)

if(BUILD_TESTING)
  # include(CTest) has not run yet when this file is read.
  enable_testing()
  add_test(NAME install_check
    COMMAND ${PROJECT_SOURCE_DIR}/tools/check-install.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(install_check PROPERTIES TIMEOUT 120)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovalin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kovalin developers")
set(CPACK_PACKAGE_CONTACT "Kovalin developers <kovalin-developers@lists.kovalin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Process viewer showing the files each process has loaded")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kovalin developers <kovalin-developers@lists.kovalin.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Kovalin lists the machine's processes with their name, id and full path.
It shows the executable and shared libraries a process has loaded and can
copy them into a folder, marks the processes that loaded a chosen file and
ends a process after a confirmation. It marks the processes that still run
a library deleted or replaced by an update, and gives the same answers on
the command line, without a display. Its texts are in Simplified Chinese,
with an English translation.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The restart hints' timer, installed and not enabled, is handled as Debian's own packages
# handle their units (deb-systemd-helper, deb-systemd-invoke); removing the package stops it
# and takes its file from node_exporter's folder. With scripts of its own, the package gets
# none of CPack's, which would run ldconfig: the windows' module lies in a folder of its own
# that ldconfig never reads (the program finds it through its run path).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/postinst
  ${PROJECT_SOURCE_DIR}/data/debian/prerm ${PROJECT_SOURCE_DIR}/data/debian/postrm)
# The scripts' modes as Debian's policy has them (0755), whatever the checkout gave them: a
# tree unpacked from `git archive` has 0775, which lintian refuses.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the program needs at run time that dpkg-shlibdeps cannot see: a CJK font for the
# Chinese texts, the SVG loader and MIME database GTK draws check marks with, and the icons
# of the message boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-arphic-uming | fonts-wqy-zenhei, librsvg2-common, shared-mime-info, adwaita-icon-theme")

# The helper's way to root, recommended, not required: Kovalin is whole without it (a user sees
# their own processes, root every one), and an administrator who removed the set-user-id pkexec
# can still install it. Pressing the window's button then says to install pkexec.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")

include(CPack)
