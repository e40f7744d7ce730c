# The AVX2 kernels stay in their own object: no other object of the card
# holds an AVX instruction (ymm or zmm registers), the AVX2 object defines no
# function another object could share (a copy the linker might keep for every
# caller), and in the linked library only the AVX2 object's functions use
# them.
#   cmake -DOBJECTS=<objects of the card's three layers> -DLIBRARY=<libbassasio.so>
#         -DOBJDUMP=<objdump> -DNM=<nm> -P kernel_objects.cmake
cmake_minimum_required(VERSION 3.25)

# Functions of `file` that use a ymm or zmm register, into `out`.
function(avx_functions file out)
  execute_process(
    COMMAND ${OBJDUMP} -d --no-show-raw-insn ${file}
    COMMAND grep -E "^[0-9a-f]+ <.*>:$|%[yz]mm"
    OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result MATCHES "^[01]$")
    message(FATAL_ERROR "objdump of ${file} failed: ${result}")
  endif()
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(current "")
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
      set(current "${CMAKE_MATCH_1}")
    elseif(line MATCHES "%[yz]mm" AND NOT current STREQUAL "")
      list(APPEND found "${current}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(avx2_object "")
foreach(object IN LISTS OBJECTS)
  if(object MATCHES "polyphase_kernels_avx2\\.cpp\\.o$")
    set(avx2_object ${object})
    continue()
  endif()
  avx_functions(${object} used)
  if(used)
    message(FATAL_ERROR "AVX instructions outside the AVX2 kernels, in ${object}: ${used}")
  endif()
endforeach()
if(avx2_object STREQUAL "")
  message(FATAL_ERROR "no polyphase_kernels_avx2 object among ${OBJECTS}")
endif()

execute_process(COMMAND ${NM} -g --defined-only ${avx2_object}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm of ${avx2_object} failed: ${result}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
foreach(symbol IN LISTS symbols)
  if(symbol MATCHES "^[0-9a-f]* *[TWi] (.*)$")
    message(FATAL_ERROR "the AVX2 kernels' object shares the function ${CMAKE_MATCH_1}")
  endif()
endforeach()

avx_functions(${avx2_object} kernels)
if(NOT kernels)
  message(FATAL_ERROR "no AVX instruction in ${avx2_object}")
endif()
avx_functions(${LIBRARY} linked)
foreach(name IN LISTS linked)
  if(NOT name IN_LIST kernels)
    message(FATAL_ERROR "${LIBRARY}: ${name} uses AVX but is not the AVX2 kernels'")
  endif()
endforeach()
message(STATUS "AVX only in the AVX2 kernels: ${kernels}")
