# Checks every #include of the tree against cmake/layers.txt and
# against the libraries each target links.
#
#   cmake -DROOT=<source tree> -DLINKS=<build>/velkor_links.txt [-DEXACT=ON] -P check_layers.cmake
#
# A source belongs to the deepest folder of the table that holds it. It may
# include headers of its own folder and of the folders its line names, and
# nothing more: a row lists every folder its sources include, so the table
# shows each reach from one folder to another. Its library (its test binary, for sources under tests/)
# must also link the library of every folder it includes from, directly or
# through another library; LINKS lists, one target a line, the folder of the
# target, its kind ("lib" or "tests") and the folders of everything it links.
# Folders of the table that don't exist yet are skipped.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> [-DLINKS=<file>] -P check_layers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT LAYERS)
  set(LAYERS "${ROOT}/cmake/layers.txt")
endif()

set(problems "")
macro(problem)
  string(APPEND problems ${ARGV} "\n")
endmacro()

# ---- the table --------------------------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/read_layers.cmake)

# The deepest folder of the table holding path (relative to ROOT), or "".
function(owner_of path out)
  set(best "")
  foreach(f IN LISTS folders)
    string(LENGTH "${f}" n)
    string(LENGTH "${best}" bestLength)
    if(n GREATER bestLength AND path MATCHES "^${f}/")
      set(best "${f}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# ---- what each target links ---------------------------------------------------
set(haveLinks FALSE)
if(LINKS AND EXISTS "${LINKS}")
  set(haveLinks TRUE)
  file(STRINGS "${LINKS}" linkLines)
  foreach(line IN LISTS linkLines)
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(POP_FRONT words folder kind target)
    set(target_${kind}_${folder} "${target}")
    set(links_${kind}_${folder} "${words}")
    if(kind STREQUAL "lib")
      list(APPEND built ${folder})
      if(NOT folder IN_LIST folders)
        problem("${folder}: builds ${target} but is not in cmake/layers.txt")
      endif()
    endif()
  endforeach()
endif()

# ---- every include --------------------------------------------------------------
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp"
       "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  foreach(source IN LISTS sources)
    owner_of("${source}" own)
    if(NOT own STREQUAL folder)
      continue() # a deeper folder of the table; checked as its own
    endif()
    # The target it is built into: the folder's library, or its test binary
    # for tests/ (which may have a line of its own in the table).
    set(kind lib)
    set(base "${folder}")
    if(folder MATCHES "/tests$")
      string(REGEX REPLACE "/tests$" "" base "${folder}")
      set(kind tests)
    elseif(source MATCHES "^${folder}/tests/")
      set(kind tests)
    endif()
    get_filename_component(here "${source}" DIRECTORY)
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" name
                           "${include}")
      # Where the compiler looks: beside the source, the program's folder,
      # then the include roots.
      set(header "")
      foreach(dir IN ITEMS "${here}" "${base}" "libs" ".")
        if(EXISTS "${ROOT}/${dir}/${name}" AND NOT IS_DIRECTORY "${ROOT}/${dir}/${name}")
          file(RELATIVE_PATH header "${ROOT}" "${ROOT}/${dir}/${name}")
          break()
        endif()
      endforeach()
      if(header STREQUAL "")
        continue() # not ours: a system or toolkit header
      endif()
      owner_of("${header}" from)
      if(from STREQUAL folder)
        continue()
      endif()
      list(APPEND included_${folder} ${from})
      if(from STREQUAL base)
        continue()
      endif()
      if(from STREQUAL "")
        problem("${source}: includes ${name}, which lies in no folder of cmake/layers.txt")
        continue()
      endif()
      if(NOT from IN_LIST direct_${folder})
        problem("${source}: includes ${name} of ${from}, which ${folder} may not use")
      elseif(haveLinks AND DEFINED target_${kind}_${base})
        if(NOT from IN_LIST built)
          problem("${source}: includes ${name} of ${from}, which builds no library to link")
        elseif(NOT from IN_LIST links_${kind}_${base})
          problem("${source}: includes ${name} of ${from}, but ${target_${kind}_${base}} "
                  "does not link ${target_lib_${from}} (add it to DEPS)")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# With EXACT, a row names what its folder includes and no more, so the
# table stays a true picture of the tree.
foreach(folder IN LISTS folders)
  if(NOT EXACT OR NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  foreach(used IN LISTS direct_${folder})
    if(NOT used IN_LIST included_${folder})
      problem("cmake/layers.txt: ${folder} names ${used}, which none of its sources includes")
    endif()
  endforeach()
endforeach()

if(NOT problems STREQUAL "")
  message("${problems}")
  message(FATAL_ERROR "Includes above break the layers of cmake/layers.txt")
endif()
list(LENGTH folders n)
message(STATUS "Includes agree with the ${n} folders of cmake/layers.txt")
