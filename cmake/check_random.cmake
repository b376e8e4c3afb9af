# Finds random numbers drawn outside the program's one random source
# (QRandom): the C library's generators, std::random_device and the
# standard engines, in the sources of the libraries and programs. Tests and
# benchmarks make their own inputs and are left out.
#
#   cmake -DROOT=<source tree> -P check_random.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P check_random.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(folders libs engine pandel curve_editor controller_viewer utils)
set(pattern "(^|[^A-Za-z0-9_:.>])(s?rand|s?random|[dlm]rand48|rand_r)[ \t]*\\(|random_device|mt19937|minstd_rand|default_random_engine|ranlux")
set(problems "")
foreach(folder IN LISTS folders)
  if(NOT EXISTS "${ROOT}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH rel "${ROOT}" "${source}")
    if(rel MATCHES "/tests/" OR rel MATCHES "qrandom\\.cpp$")
      continue()
    endif()
    file(STRINGS "${source}" lines REGEX "${pattern}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      # Comments may name them.
      if(line MATCHES "^//")
        continue()
      endif()
      string(APPEND problems "${rel}: draws outside QRandom: ${line}\n")
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "every random number comes from QRandom")
