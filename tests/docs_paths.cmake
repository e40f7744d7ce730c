# Every path that the project's documents name in backticks must exist, so a
# moved or removed folder shows up as a failing test rather than a stale map.
#   cmake -DROOT=<source dir> -DDOCS="a.md;b.md" -P docs_paths.cmake
set(missing "")
foreach(doc ${DOCS})
  file(READ ${ROOT}/${doc} text)
  string(REGEX MATCHALL "`[A-Za-z0-9_.-]+/[A-Za-z0-9_./-]*`" paths "${text}")
  foreach(quoted ${paths})
    string(REPLACE "`" "" path "${quoted}")
    if(NOT EXISTS ${ROOT}/${path})
      string(APPEND missing "  ${doc}: ${path}\n")
    endif()
  endforeach()
endforeach()
if(missing)
  message(FATAL_ERROR "paths named in the documents that do not exist:\n${missing}")
endif()
