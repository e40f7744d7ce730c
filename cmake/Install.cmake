# What `cmake --install` puts where, by target name.
#
# Linux (prefix/...):
#   bin/iomhost
#   lib/qo_asio/                 the module with the libraries it loads from its own folder:
#                                the ASIO library over JACK and the decoder
#   lib/qo_asio/virtual-card/    the virtual sound card, for a demo without hardware:
#                                `iomhost --card virtual` loads it before the module
#   include/iom/iom.h, share/man/man1/iomhost.1.gz
#   share/doc/qo-asio/           the README, the copyright and changelog.gz, as Debian names them,
#                                the host authors' reference and examples/minimal_host.c
# Win32 (one folder, as a host author unpacks it):
#   qo_asio.iom, iomhost.exe, include/iom/iom.h, readme.txt, host-authors.txt
#   docs/HOST-API.md, examples/minimal_host.c   the reference and the sample host
#   test-libraries/              our stand-ins; never beside the module, where they would be
#                                loaded instead of the vendor's libraries
#
# iomhost finds the module beside itself, then in ../lib/qo_asio/: both layouts keep that pair.

include(GNUInstallDirs)

# Never the harness: a build with it installs the copies built without it.
if(IOM_TEST_HARNESS)
  set(iom_shipped_card bassasio_shipped)
  set(iom_shipped_decoder bass_shipped)
else()
  set(iom_shipped_card bassasio)
  set(iom_shipped_decoder bass)
endif()

set(IOM_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/iom)
install(FILES ${PROJECT_SOURCE_DIR}/include/iom/iom.h DESTINATION ${IOM_INSTALL_INCLUDEDIR})

if(WIN32)
  set(IOM_INSTALL_MODULEDIR .)
  install(TARGETS iomhost RUNTIME DESTINATION .)
  # A host loads the module by path and needs no import library.
  install(TARGETS qo_asio
    RUNTIME DESTINATION ${IOM_INSTALL_MODULEDIR}
    ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
  install(TARGETS ${iom_shipped_card} ${iom_shipped_decoder}
    RUNTIME DESTINATION test-libraries
    ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
  include(${CMAKE_CURRENT_LIST_DIR}/HostAuthorNotes.cmake)
else()
  set(IOM_INSTALL_MODULEDIR lib/qo_asio)
  # iomhost loads the module by path and links none of our libraries.
  set_target_properties(iomhost PROPERTIES INSTALL_RPATH "")
  install(TARGETS iomhost RUNTIME DESTINATION bin)
  install(TARGETS qo_asio bassasio_jack ${iom_shipped_decoder}
    LIBRARY DESTINATION ${IOM_INSTALL_MODULEDIR})
  install(TARGETS ${iom_shipped_card}
    LIBRARY DESTINATION ${IOM_INSTALL_MODULEDIR}/virtual-card)
  include(${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
    ${PROJECT_SOURCE_DIR}/docs/HOST-API.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/qo-asio)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/minimal_host.c
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/qo-asio/examples)
endif()
