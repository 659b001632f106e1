# The Debian package (cpack -G DEB in a release build folder). Each program
# finds its recources/ beside itself, so the programs and their pictures live
# together in /usr/lib/porvalo/, with the commands linked into /usr/bin. The
# reference server is for development and tests and stays out.
set(PORVALO_LIBEXEC lib/porvalo)

set(PORVALO_INSTALLED_PROGRAMS Kestrun porvalo-send)
foreach(program Tessick)
  if(TARGET ${program})
    list(APPEND PORVALO_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${PORVALO_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${PORVALO_LIBEXEC})
# Libraries the programs load from their own folder.
foreach(library Olvandin oehook)
  if(TARGET ${library})
    install(TARGETS ${library} LIBRARY DESTINATION ${PORVALO_LIBEXEC})
  endif()
endforeach()
if(TARGET Olvandin)
  # Its button faces, and the command that registers it for the user.
  install(FILES $<TARGET_FILE_DIR:Olvandin>/temp/add_file_icon.bmp $<TARGET_FILE_DIR:Olvandin>/temp/add_file_icon_XP.bmp
          DESTINATION ${PORVALO_LIBEXEC}/temp)
  install(TARGETS regsvr RUNTIME DESTINATION ${PORVALO_LIBEXEC})
endif()
install(DIRECTORY ${PORVALO_RESOURCES_DIR}/ DESTINATION ${PORVALO_LIBEXEC}/recources
        PATTERN "*.png.tmp" EXCLUDE)

foreach(program ${PORVALO_INSTALLED_PROGRAMS})
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${PORVALO_LIBEXEC}/${program} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\" SYMBOLIC)")
endforeach()

install(DIRECTORY ${PORVALO_HICOLOR_DIR}/ DESTINATION share/icons/hicolor)
install(FILES ${PORVALO_DESKTOP_DIR}/porvalo.desktop ${PORVALO_DESKTOP_DIR}/porvalo-open-with.desktop
        DESTINATION share/applications)
# Started at every log-on; the agent's own entry in the user's autostart
# folder has the same name, so the two never start it twice.
install(FILES ${PORVALO_DESKTOP_DIR}/Kestrun.desktop DESTINATION /etc/xdg/autostart)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME porvalo)
set(CPACK_PACKAGE_VENDOR "Porvalo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send files that are too large for e-mail")
set(CPACK_PACKAGE_DESCRIPTION "Kestrun, the tray agent that uploads queued e-mails and their files to the Porvalo
transfer server, with its compose and settings windows; porvalo-send, the command-line front end;
and the mail-program plug-ins.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Porvalo desktop team <desktop@porvalo.net>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plug-ins, so the library scan does not see them: the desktop's
# windowing (xcb) and the picture formats the windows load.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PORVALO_DESKTOP_DIR}/conffiles)
include(CPack)
