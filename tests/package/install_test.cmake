# `cmake --install` into a fresh prefix: exactly the expected files, and the
# installed iomhost running on the installed libraries alone.
include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

set(prefix ${BUILD_DIR}/package-test/prefix)
file(REMOVE_RECURSE ${prefix})
run(ignored 0 ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

expected_files(expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
check_files("installed files in ${prefix}" expected installed)
check_tree(${prefix})
