# Build-wide settings and the helpers every folder uses.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
option(IOM_WERROR "treat every warning as an error (the presets turn it on)" OFF)
if(IOM_WERROR)
  add_compile_options(-Werror)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

if(IOM_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(IOM_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(WIN32)
  # No mingw runtime DLL on the user's machine: libgcc, libstdc++ and
  # winpthread go into every binary.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# iom_layer(<name> SOURCES <files...> [PUBLIC <targets...>] [PRIVATE <targets...>])
# One folder of the module as a static library, layer_<name>. Its headers are
# included as "<name>/header.h", and only by targets that link the layer
# (iom_include_root), so an include of a layer that is not linked fails to
# build.
function(iom_layer name)
  cmake_parse_arguments(LAYER "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(layer_${name} STATIC ${LAYER_SOURCES})
  iom_include_root(layer_${name} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(layer_${name} PUBLIC ${LAYER_PUBLIC} PRIVATE ${LAYER_PRIVATE})
endfunction()

# iom_include_root(<target> <folder>): the headers of <folder> are included
# as "<folder's name>/header.h" by <target> and by what links it, through a
# root that holds nothing but a link to the folder; so a folder that does not
# link <target> cannot include them. The same rule holds inside the JACK card
# and iomhost.
function(iom_include_root target folder)
  get_filename_component(name ${folder} NAME)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# iom_import_library(<target> <def file> <dll name>): an import library made
# with dlltool -k from a .def of decorated __stdcall names, so that users
# import the undecorated names that the DLL exports.
function(iom_import_library target def_file dll_name)
  set(out ${CMAKE_BINARY_DIR}/lib/lib${target}.a)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_DLLTOOL} -k -d ${def_file} -D ${dll_name} -l ${out}
    DEPENDS ${def_file}
    COMMENT "import library ${dll_name} from ${def_file}")
  add_custom_target(${target}_implib DEPENDS ${out})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_implib)
  target_link_libraries(${target} INTERFACE ${out})
endfunction()

# GoogleTest as CMake finds it on a plain native build; else from the sources
# of Debian's googletest package, built with this build's compiler and flags:
# always for the cross build (which must not pick up the build machine's
# library) and the sanitizers (whose runtime must see every test's code).
set(IOM_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, when no installed one serves")
if(IOM_BUILD_TESTS)
  if(NOT CMAKE_CROSSCOMPILING AND NOT IOM_SANITIZE)
    find_package(GTest)
  endif()
  if(NOT (TARGET GTest::gtest_main AND TARGET GTest::gmock))
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ${WIN32} CACHE BOOL "" FORCE)
    add_subdirectory(${IOM_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
endif()

# iom_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s]): one test
# program, registered as one ctest test (a Wine start costs about a second).
function(iom_add_gtest name)
  cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(arg_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
