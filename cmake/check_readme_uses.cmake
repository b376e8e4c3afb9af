# Checks the "Uses:" line of every folder's README.md against the folder's
# row of cmake/layers.txt: the folders it names in backticks are exactly the
# ones the row names (its direct uses, in any order; none: a line without
# any). A folder of the table with a README.md must have one such line.
#
#   cmake -DROOT=<source tree> -P check_readme_uses.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P check_readme_uses.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(problems "")
macro(problem)
  string(APPEND problems ${ARGV} "\n")
endmacro()
set(LAYERS "${ROOT}/cmake/layers.txt")
include(${CMAKE_CURRENT_LIST_DIR}/read_layers.cmake)

set(checked 0)
foreach(folder IN LISTS folders)
  set(readme "${ROOT}/${folder}/README.md")
  if(NOT EXISTS "${readme}")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${readme}" said REGEX "^Uses:")
  list(LENGTH said n)
  if(NOT n EQUAL 1)
    problem("${folder}/README.md: ${n} lines start with 'Uses:', where one names the folders its row of cmake/layers.txt names")
    continue()
  endif()
  string(REGEX MATCHALL "`[^`]+`" named "${said}")
  string(REPLACE "`" "" named "${named}")
  foreach(f IN LISTS named)
    if(NOT f IN_LIST direct_${folder})
      problem("${folder}/README.md: uses ${f}, which its row of cmake/layers.txt does not name")
    endif()
  endforeach()
  foreach(f IN LISTS direct_${folder})
    if(NOT f IN_LIST named)
      problem("${folder}/README.md: leaves out ${f}, which its row of cmake/layers.txt names")
    endif()
  endforeach()
endforeach()

if(NOT problems STREQUAL "")
  message("${problems}")
  message(FATAL_ERROR "The READMEs above say other uses than cmake/layers.txt")
endif()
message(STATUS "The 'Uses:' lines of ${checked} READMEs agree with cmake/layers.txt")
