# CPack: a Debian package of the Linux build (the JACK set beside the module,
# the virtual card in a folder of its own) and a ZIP of the Win32 build for
# host authors. Both hold exactly what `cmake --install` installs.
set(CPACK_PACKAGE_NAME qo_asio)
set(CPACK_PACKAGE_VENDOR "qo_asio developers")
set(CPACK_PACKAGE_CONTACT "qo_asio developers <qo-asio@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ASIO input/output module and its command-line host")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_NAME qo-asio)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_PACKAGE_DESCRIPTION
      "qo_asio.iom lists ASIO devices, records from and plays to them; here its\n\
ASIO library runs over JACK. A virtual sound card comes with it, in\n\
/usr/lib/qo_asio/virtual-card, for a demo without hardware.")
  # Dependencies from the libraries the binaries link (libjack, libsndfile, ...).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Without a JACK server the JACK card lists no device.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "jackd2 | pipewire-jack")
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DropLdconfigScripts.cmake)
endif()

include(CPack)
