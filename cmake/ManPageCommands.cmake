# Run at build time: the help of each of iomhost's commands, as a COMMANDS
# section for help2man, then the section file of the tool's sources.
#   -DIOMHOST=<the built iomhost> -DSECTIONS=<iomhost.h2m> -DOUTPUT=<include file>
set(text "[COMMANDS]\n")
foreach(command devices record play loopback)
  execute_process(COMMAND ${IOMHOST} help ${command} OUTPUT_VARIABLE help RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "iomhost help ${command} failed (${result})")
  endif()
  # Roff: a backslash is \e; a line may not start with a control character.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(READ ${SECTIONS} sections)
file(WRITE ${OUTPUT} "${text}${sections}")
