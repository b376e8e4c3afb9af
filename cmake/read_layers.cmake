# Reads the table of layers (LAYERS, lowest first) for the checks that
# include this: `folders`, the folders in order; `direct_<folder>`, the
# folders its row names; `uses_<folder>`, those and what they may use in
# turn. A malformed row is told through the includer's `problem` macro.
file(STRINGS "${LAYERS}" lines)
set(folders "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words folder)
  if(folder IN_LIST folders)
    problem("cmake/layers.txt: ${folder} is listed twice")
    continue()
  endif()
  set(direct_${folder} "${words}")
  # What a folder may use comes with it: the table is lowest first, so the
  # folders it names are complete already.
  set(uses "")
  foreach(used IN LISTS words)
    if(NOT used IN_LIST folders)
      problem("cmake/layers.txt: ${folder} uses ${used}, which is not listed above it")
      continue()
    endif()
    list(APPEND uses ${used} ${uses_${used}})
  endforeach()
  list(REMOVE_DUPLICATES uses)
  set(uses_${folder} "${uses}")
  list(APPEND folders ${folder})
endforeach()
