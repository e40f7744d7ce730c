# iomhost.1, made by help2man from the built tool's own --help and each
# command's help, so that they never disagree, with the environment of the
# libraries beside the module and examples (tools/iomhost/iomhost.h2m), its
# sections then put in their usual order (ManPageOrder.cmake).
find_program(HELP2MAN_EXECUTABLE help2man)
if(NOT HELP2MAN_EXECUTABLE)
  message(STATUS "help2man not found: no man page for iomhost")
  set(IOM_MAN_PAGE OFF)
  return()
endif()
set(IOM_MAN_PAGE ON)

set(man_dir ${CMAKE_BINARY_DIR}/man)
set(man_help2man ${man_dir}/help2man.1)
set(man_page ${man_dir}/iomhost.1)
set(man_include ${man_dir}/iomhost.h2m)
set(man_sections ${PROJECT_SOURCE_DIR}/tools/iomhost/iomhost.h2m)
# Installed compressed (gzip -9, no name or time in the header), as Debian's
# policy and lintian ask.
add_custom_command(
  OUTPUT ${man_page} ${man_page}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
  COMMAND ${CMAKE_COMMAND} -DIOMHOST=$<TARGET_FILE:iomhost> -DSECTIONS=${man_sections}
          -DOUTPUT=${man_include} -P ${CMAKE_CURRENT_LIST_DIR}/ManPageCommands.cmake
  COMMAND ${HELP2MAN_EXECUTABLE} --no-info --section=1 --include=${man_include}
          "--name=a command-line host of the ASIO IO module" "--version-string=${PROJECT_VERSION}"
          --output=${man_help2man} $<TARGET_FILE:iomhost>
  COMMAND ${CMAKE_COMMAND} -DINPUT=${man_help2man} -DOUTPUT=${man_page}
          -P ${CMAKE_CURRENT_LIST_DIR}/ManPageOrder.cmake
  COMMAND gzip -9nkf ${man_page}
  DEPENDS iomhost ${man_sections} ${CMAKE_CURRENT_LIST_DIR}/ManPageCommands.cmake
          ${CMAKE_CURRENT_LIST_DIR}/ManPageOrder.cmake
  COMMENT "man page iomhost.1 from iomhost --help"
  VERBATIM)
add_custom_target(iomhost_man ALL DEPENDS ${man_page}.gz)
install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
