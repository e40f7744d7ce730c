# iomhost.1, made by help2man from the built tool's own --help, so that the
# two never disagree.
find_program(HELP2MAN_EXECUTABLE help2man)
if(NOT HELP2MAN_EXECUTABLE)
  message(STATUS "help2man not found: no man page for iomhost")
  set(IOM_MAN_PAGE OFF)
  return()
endif()
set(IOM_MAN_PAGE ON)

set(man_page ${CMAKE_BINARY_DIR}/man/iomhost.1)
add_custom_command(
  OUTPUT ${man_page}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${HELP2MAN_EXECUTABLE} --no-info --section=1
          "--name=a command-line host of the ASIO IO module" "--version-string=${PROJECT_VERSION}"
          --output=${man_page} $<TARGET_FILE:iomhost>
  DEPENDS iomhost
  COMMENT "man page iomhost.1 from iomhost --help"
  VERBATIM)
add_custom_target(iomhost_man ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
