# The sample host as a host author deploys it: the program alone in app/, the
# module and the libraries it imports in mod/, run from app/. It must list the
# virtual card, record from input 0 and hear the report of its play.
#   -DHOST= -DLIBRARIES=<module|libraries> -DWORK= -DSOUND= [-DEMULATOR= -DWINEPREFIX=]
string(REPLACE "|" ";" LIBRARIES "${LIBRARIES}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/app ${WORK}/mod)
file(COPY ${HOST} DESTINATION ${WORK}/app)
file(COPY ${LIBRARIES} DESTINATION ${WORK}/mod)
get_filename_component(host_name ${HOST} NAME)
list(GET LIBRARIES 0 module)
get_filename_component(module_name ${module} NAME)

if(EMULATOR)
  # A path relative to app/, in Windows form: the host makes it whole.
  set(module_arg "..\\mod\\${module_name}")
  string(REPLACE "/" "\\" sound "Z:${SOUND}")
  set(command ${CMAKE_COMMAND} -E env --unset=WINEPATH IOM_WINEPREFIX=${WINEPREFIX} ${EMULATOR}
      ${WORK}/app/${host_name})
else()
  set(module_arg ../mod/${module_name})
  set(sound ${SOUND})
  set(command ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${WORK}/app/${host_name})
endif()
execute_process(COMMAND ${command} ${module_arg} ${sound} WORKING_DIRECTORY ${WORK}/app
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
string(REPLACE "\r" "" output "${output}")
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "${host_name} exit ${result}:\n${output}${errors}")
endif()
foreach(expected "input devices: 1\n  \\[0\\] Virtual Card, 2 channels"
                 "output devices: 1\n  \\[0\\] Virtual Card, 2 channels"
                 "recorded [1-9][0-9]* bytes from input 0" "on output 0: reported")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "no \"${expected}\" in what ${host_name} wrote:\n${output}${errors}")
  endif()
endforeach()
