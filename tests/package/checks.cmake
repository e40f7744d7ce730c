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
    list(REMOVE_ITEM files share/man/man1/iomhost.1.gz)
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

# check_pointers(<root> <text file>): every file that the text names (a .c,
# .cpp, .h, .md or .txt name, with or without its folder) is in the tree.
function(check_pointers root text_file)
  file(READ ${text_file} text)
  file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  string(REGEX MATCHALL "[A-Za-z0-9_./-]+\\.(cpp|c|h|md|txt)" named "${text}")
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

# check_sources(<root>): the tree holds a sample host, and every C or C++
# source in it builds, linked, with nothing but the tree's own include folder.
function(check_sources root)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false ${root}/*.c ${root}/*.cpp ${root}/*.cc)
  if(NOT sources MATCHES "minimal_host\\.c")
    message(FATAL_ERROR "no examples/minimal_host.c in ${root}: ${sources}")
  endif()
  set(out ${BUILD_DIR}/package-test/built-sources)
  file(REMOVE_RECURSE ${out})
  file(MAKE_DIRECTORY ${out})
  foreach(source ${sources})
    if(source MATCHES "\\.c$")
      set(compiler ${C_COMPILER})
    else()
      set(compiler ${CXX_COMPILER})
    endif()
    get_filename_component(name ${source} NAME_WE)
    set(libraries)
    if(NOT PLATFORM STREQUAL "win32")
      set(libraries -ldl)
    endif()
    run(ignored 0 ${compiler} -Wall -Werror -I${root}/include ${source} ${libraries} -o ${out}/${name})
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

# section_text(<out> <page> <title>): the text of a section of the page as
# man shows it, from its heading to the next one.
function(section_text out page title)
  string(FIND "${page}" "\n${title}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no section ${title} in:\n${page}")
  endif()
  string(SUBSTRING "${page}" ${at} -1 text)
  string(LENGTH "\n${title}\n" skip)
  string(SUBSTRING "${text}" ${skip} -1 text)
  if(text MATCHES "\n[A-Z]")
    string(REGEX REPLACE "\n[A-Z].*" "\n" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# check_man_page(<root>): the installed man page, as man shows it: its
# sections in the usual order; the installed iomhost's --help, its usage line
# as the synopsis, each paragraph's words in order (the exit codes in EXIT
# STATUS) and each command's help in COMMANDS; and every setting that the
# libraries' sources read from the environment, in ENVIRONMENT.
function(check_man_page root)
  if(NOT MAN_PAGE)
    return()
  endif()
  set(page_file ${root}/share/man/man1/iomhost.1.gz)
  run(help 0 ${root}/bin/iomhost --help)
  execute_process(COMMAND gzip -dc ${page_file}
                  COMMAND groff -man -Tascii -P-cbou -rLL=300n -rHY=0
                  OUTPUT_VARIABLE page RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${page_file} does not render (${result})")
  endif()
  string(REGEX MATCHALL "\n[A-Z][A-Z ]*\n" headings "${page}")
  string(REPLACE "\n" "" headings "${headings}")
  set(usual NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES
      "SEE ALSO")
  if(NOT headings STREQUAL usual)
    message(FATAL_ERROR "${page_file} has the sections \"${headings}\", not \"${usual}\"")
  endif()

  if(NOT help MATCHES "(^|\n)Usage: ([^\n]*)")
    message(FATAL_ERROR "iomhost --help has no usage line:\n${help}")
  endif()
  words(usage_words "SYNOPSIS ${CMAKE_MATCH_2} DESCRIPTION")
  words(page_words "${page}")
  check_in_order("the synopsis in ${page_file}" usage_words page_words "${page}")
  # Each paragraph of --help under its heading ("Options:" alone on a line).
  string(REGEX REPLACE "(^|\n)Usage: [^\n]*" "" help "${help}")
  string(REGEX REPLACE "\n([A-Z][A-Za-z ]*:)\n" "\n<paragraph>\\1\n" help "${help}")
  string(REPLACE ";" "<semicolon>" help "${help}")
  string(REPLACE "<paragraph>" ";" paragraphs "${help}")
  foreach(paragraph IN LISTS paragraphs)
    string(REPLACE "<semicolon>" ";" paragraph "${paragraph}")
    words(paragraph_words "${paragraph}")
    if(paragraph MATCHES "^Exit status:")
      section_text(exit_status "${page}" "EXIT STATUS")
      words(exit_words "EXIT STATUS ${exit_status}")
      check_in_order("EXIT STATUS of ${page_file} and iomhost --help" paragraph_words exit_words
                     "${exit_status}\n--help:\n${paragraph}")
    else()
      check_in_order("${page_file} and iomhost --help" paragraph_words page_words
                     "${page}\n--help:\n${paragraph}")
    endif()
  endforeach()
  # Each command's own help, in the COMMANDS section.
  section_text(commands "${page}" COMMANDS)
  words(command_page_words "${commands}")
  foreach(command devices record play loopback)
    run(command_help 0 ${root}/bin/iomhost help ${command})
    words(command_words "${command_help}")
    check_in_order("${page_file} and iomhost help ${command}" command_words command_page_words
                   "${commands}\n--help:\n${command_help}")
  endforeach()
  # Every setting of the cards and the decoder, as their sources read it.
  section_text(environment "${page}" ENVIRONMENT)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/backends/*.cpp ${SOURCE_DIR}/backends/*.h)
  set(settings IOMHOST_MODULE LD_LIBRARY_PATH)
  foreach(source ${sources})
    file(STRINGS ${source} reads REGEX "getenv\\(\"[A-Z0-9_]+\"\\)")
    string(REGEX MATCHALL "getenv\\(\"[A-Z0-9_]+\"\\)" reads "${reads}")
    string(REGEX REPLACE "getenv\\(\"([A-Z0-9_]+)\"\\)" "\\1" reads "${reads}")
    list(APPEND settings ${reads})
  endforeach()
  list(REMOVE_DUPLICATES settings)
  foreach(setting ${settings})
    if(NOT "\n${environment}" MATCHES "\n +${setting}[ \n]")
      message(FATAL_ERROR "ENVIRONMENT of ${page_file} does not describe ${setting}:\n${environment}")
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
    check_sources(${root})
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
  check_sources(${root})
endfunction()
