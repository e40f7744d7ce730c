# Checks shared by the install and package tests: the expected file list, a
# comparison that names every missing and every unexpected file, which
# libraries the module loads, runs of the installed iomhost on them, its man
# page against its --help, and the notes for host authors.

set(with_dummy_jack ${CMAKE_CURRENT_LIST_DIR}/with_dummy_jack)

# expected_files(<out>): the platform's list, less the man page when the build
# made none.
function(expected_files out)
  file(STRINGS ${LIST_FILE} files)
  if(NOT MAN_PAGE)
    list(REMOVE_ITEM files share/man/man1/iomhost.1)
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# check_files(<what> <expected list var> <actual list var>)
function(check_files what expected_var actual_var)
  set(expected ${${expected_var}})
  set(actual ${${actual_var}})
  list(SORT expected)
  list(SORT actual)
  if(expected STREQUAL actual)
    return()
  endif()
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  set(unexpected ${actual})
  list(REMOVE_ITEM unexpected ${expected})
  list(JOIN missing "\n  " missing)
  list(JOIN unexpected "\n  " unexpected)
  message(FATAL_ERROR "${what}:\nmissing:\n  ${missing}\nunexpected:\n  ${unexpected}")
endfunction()

# run(<out var> <exit code> <command...>): runs a command that must end with
# the given exit code, and hands back its standard output.
function(run out code)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result
                  TIMEOUT 120)
  if(NOT result STREQUAL code)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nexit ${result}, expected ${code}\n${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# check_resolution(<module dir> <library path> <card folder> <JACK: yes/no>):
# with <library path> as LD_LIBRARY_PATH, the module's libbassasio.so is the
# one in <card folder>, which links libjack only if it is the JACK one.
function(check_resolution module_dir library_path card_dir jack)
  run(resolved 0 ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH LD_LIBRARY_PATH=${library_path}
      ldd ${module_dir}/qo_asio.iom)
  string(FIND "${resolved}" "libbassasio.so => ${card_dir}/libbassasio.so (" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "with LD_LIBRARY_PATH=\"${library_path}\" the module does not load "
                        "${card_dir}/libbassasio.so:\n${resolved}")
  endif()
  if(resolved MATCHES "libjack\\.so")
    set(links_jack yes)
  else()
    set(links_jack no)
  endif()
  if(NOT links_jack STREQUAL jack)
    message(FATAL_ERROR "${card_dir}/libbassasio.so links libjack: ${links_jack}, expected ${jack}\n${resolved}")
  endif()
endfunction()

# check_listing(<listing> <name pattern>): iomhost's device list has one
# input device, whose name matches the pattern.
function(check_listing listing name)
  if(NOT listing MATCHES "input devices \\(1\\):\n  \\[0\\] \"${name}\"")
    message(FATAL_ERROR "expected one input device \"${name}\" in:\n${listing}")
  endif()
endfunction()

# run_failing(<errors var> <exit code> <command...>): runs a command that must
# end with the given exit code, and hands back its standard error.
function(run_failing errors code)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE error_text
                  RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result STREQUAL code)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nexit ${result}, expected ${code}\n${output}${error_text}")
  endif()
  set(${errors} "${error_text}" PARENT_SCOPE)
endfunction()

# check_pointers(<root> <text file>): every file that the text names (a .cpp,
# .h or .txt name, with or without its folder) is in the tree.
function(check_pointers root text_file)
  file(READ ${text_file} text)
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  string(REGEX MATCHALL "[A-Za-z0-9_./-]+\\.(cpp|h|txt)" named "${text}")
  foreach(name ${named})
    set(found OFF)
    foreach(file ${present})
      if(file STREQUAL name OR file MATCHES "(^|/)${name}$")
        set(found ON)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${text_file} points at ${name}, which is not in ${root}")
    endif()
  endforeach()
endfunction()

# check_host_notes(<root>): host-authors.txt is the README's section for host
# authors alone, with Windows line ends (file(READ) drops carriage returns:
# the file is one byte longer than its text for each line).
function(check_host_notes root)
  set(notes_file ${root}/host-authors.txt)
  file(READ ${notes_file} notes)
  file(SIZE ${notes_file} size)
  string(LENGTH "${notes}" length)
  string(REGEX MATCHALL "\n" lines "${notes}")
  list(LENGTH lines count)
  math(EXPR crlf_size "${length} + ${count}")
  if(NOT notes MATCHES "^## For host authors\n" OR notes MATCHES "\n## " OR NOT size EQUAL crlf_size)
    message(FATAL_ERROR "${notes_file} is not the README's section for host authors "
                        "with Windows line ends (${size} bytes, ${count} lines):\n${notes}")
  endif()
endfunction()

# words(<out> <text>): the words of a text, as a list, in lower case and
# without a closing colon (help2man makes "Options:" the section OPTIONS);
# the characters that a list would take for its own (; [ ]) are spelled out.
function(words out text)
  string(TOLOWER "${text}" text)
  string(REGEX REPLACE ":([ \t\n]|$)" "\\1" text "${text}")
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REGEX MATCHALL "[^ \t\n]+" list "${text}")
  set(${out} ${list} PARENT_SCOPE)
endfunction()

# check_in_order(<what> <words var> <text words var> <text>): every word of
# the first list occurs in the second, in the same order.
function(check_in_order what words_var text_words_var text)
  list(LENGTH ${text_words_var} count)
  set(next 0)
  foreach(word IN LISTS ${words_var})
    set(found OFF)
    while(next LESS count AND NOT found)
      list(GET ${text_words_var} ${next} candidate)
      math(EXPR next "${next} + 1")
      if(candidate STREQUAL word)
        set(found ON)
      endif()
    endwhile()
    if(NOT found)
      message(FATAL_ERROR "${what}: first difference at \"${word}\":\n${text}")
    endif()
  endforeach()
endfunction()

# check_man_page(<root>): the installed man page, as man shows it, holds the
# installed iomhost's --help: its usage line as the synopsis, then every
# other word in order.
function(check_man_page root)
  if(NOT MAN_PAGE)
    return()
  endif()
  set(page_file ${root}/share/man/man1/iomhost.1)
  run(help 0 ${root}/bin/iomhost --help)
  run(page 0 groff -man -Tascii -P-cbou -rLL=300n -rHY=0 ${page_file})
  if(NOT help MATCHES "(^|\n)Usage: ([^\n]*)")
    message(FATAL_ERROR "iomhost --help has no usage line:\n${help}")
  endif()
  words(usage_words "SYNOPSIS ${CMAKE_MATCH_2} DESCRIPTION")
  string(REGEX REPLACE "(^|\n)Usage: [^\n]*" "" help "${help}")
  words(help_words "${help}")
  words(page_words "${page}")
  check_in_order("the synopsis in ${page_file}" usage_words page_words "${page}")
  check_in_order("${page_file} and iomhost --help" help_words page_words "${page}\n--help:\n${help}")
  # Each command's own help, in the COMMANDS section.
  string(FIND "${page}" "\nCOMMANDS\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${page_file} has no COMMANDS section:\n${page}")
  endif()
  string(SUBSTRING "${page}" ${at} -1 commands)
  words(command_page_words "${commands}")
  foreach(command devices record play loopback)
    run(command_help 0 ${root}/bin/iomhost help ${command})
    words(command_words "${command_help}")
    check_in_order("${page_file} and iomhost help ${command}" command_words command_page_words
                   "${commands}\n--help:\n${command_help}")
  endforeach()
  # The environment of the libraries beside the module, and examples.
  foreach(part "\nENVIRONMENT\n" "Exit status" "\nEXAMPLES\n" IOMHOST_MODULE LD_LIBRARY_PATH
          VCARD_DEVICES JACK_DEFAULT_SERVER JCARD_SERVERS JCARD_CLIENT JCARD_WIRING JCARD_QUALITY
          DECODER_READ_AHEAD_MS)
    string(FIND "${page}" "${part}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${page_file} does not hold \"${part}\":\n${page}")
    endif()
  endforeach()
endfunction()

# check_tree(<root>): the iomhost under <root> (an install prefix or an
# unpacked package) runs the module on the libraries installed with it: it
# lists the card and, as the demo does, plays a sweep tone through the virtual
# card's loopback and finds it again (exit 0).
function(check_tree root)
  if(PLATFORM STREQUAL "win32")
    # The stand-ins are found only from PATH: beside the module they would be
    # loaded instead of the vendor's libraries.
    file(GLOB beside RELATIVE ${root} ${root}/*.dll ${root}/*.DLL)
    if(beside)
      message(FATAL_ERROR "libraries beside the module in ${root}, where they shadow the vendor's: ${beside}")
    endif()
    string(REPLACE "/" "\\" test_libraries "Z:${root}/test-libraries")
    set(wine ${CMAKE_COMMAND} -E env IOM_WINEPREFIX=${BUILD_DIR}/wineprefix)
    # Without the stand-ins on the path the module cannot load: the error names
    # the library it misses.
    run_failing(errors 3 ${wine} ${EMULATOR} ${root}/iomhost.exe devices)
    if(NOT errors MATCHES "it needs [^\n]*BASSASIO\\.dll[^\n]*, which (is|are) neither in the module's folder")
      message(FATAL_ERROR "iomhost.exe does not name the missing library:\n${errors}")
    endif()
    set(host ${wine} WINEPATH=${test_libraries} ${EMULATOR} ${root}/iomhost.exe)
    run(listing 0 ${host} devices)
    check_listing("${listing}" "Virtual Card")
    run(ignored 0 ${host} loopback)
    check_host_notes(${root})
    check_pointers(${root} ${root}/host-authors.txt)
    check_pointers(${root} ${root}/readme.txt)
    return()
  endif()
  set(module_dir ${root}/lib/qo_asio)
  set(virtual_card ${module_dir}/virtual-card)
  # The test harness stays out of what ships: no library needs it.
  file(GLOB_RECURSE libraries ${module_dir}/*.so ${module_dir}/*.iom)
  foreach(library ${libraries})
    run(headers 0 objdump -p ${library})
    if(headers MATCHES "backend_harness")
      message(FATAL_ERROR "${library} needs the test harness:\n${headers}")
    endif()
  endforeach()
  # The module loads its libraries from LD_LIBRARY_PATH before its own folder.
  check_resolution(${module_dir} "" ${module_dir} yes)
  check_resolution(${module_dir} ${virtual_card} ${virtual_card} no)
  # No --module: the installed iomhost finds the module in ../lib/qo_asio/.
  set(host ${root}/bin/iomhost)
  run(listing 0 ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${with_dummy_jack} ${host} devices)
  check_listing("${listing}" "JACK \\(iom_package_[0-9]+\\)")
  set(demo ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${virtual_card} ${host})
  run(listing 0 ${demo} devices)
  check_listing("${listing}" "Virtual Card")
  run(ignored 0 ${demo} loopback)
  check_man_page(${root})
endfunction()
