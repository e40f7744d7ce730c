# The texts of the Win32 ZIP, with Windows line ends: host-authors.txt, the
# README's section for host authors, taken anew whenever the README changes,
# with the sources of iomhost it points at; and readme.txt, how to try it.
set(readme ${PROJECT_SOURCE_DIR}/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
file(READ ${readme} text)
string(FIND "${text}" "## For host authors" begin)
if(begin EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"## For host authors\"")
endif()
string(SUBSTRING "${text}" ${begin} -1 text)
string(FIND "${text}" "\n## " end)
string(SUBSTRING "${text}" 0 ${end} text)
string(STRIP "${text}" text)
string(REPLACE "\n" "\r\n" text "${text}\n")
file(WRITE ${CMAKE_BINARY_DIR}/host-authors.txt "${text}")
install(FILES ${CMAKE_BINARY_DIR}/host-authors.txt DESTINATION .)

set(example ${PROJECT_SOURCE_DIR}/tools/iomhost)
install(FILES ${example}/session/session.cpp ${example}/session/session.h
  ${example}/session/stream_block.cpp ${example}/session/stream_block.h
  ${example}/session/player.cpp ${example}/session/player.h ${example}/session/active_run.h
  ${example}/session/timings.h ${example}/session/stall_watch.h
  DESTINATION tools/iomhost/session)
install(FILES ${example}/commands/commands_loopback.cpp DESTINATION tools/iomhost/commands)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/readme-win32.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/readme-win32.txt ${CMAKE_BINARY_DIR}/readme-lf.txt @ONLY)
file(READ ${CMAKE_BINARY_DIR}/readme-lf.txt text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${CMAKE_BINARY_DIR}/readme.txt "${text}")
install(FILES ${CMAKE_BINARY_DIR}/readme.txt DESTINATION .)
