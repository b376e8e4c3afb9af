# What keeps the build quick from a cold cache and from the cache of a
# checkout in another folder: the compiler cache, the linker, the debug
# information of the sanitizer build, precompiled test headers and unity
# batches.
#
#   velkor_finish(<target>)         once the target's folder is read: its
#                                   checkout paths moved to the sources
#                                   using them, its sources in batches
#   velkor_test_headers(<target>)   the precompiled test framework
#   velkor_test_binary(<target>)    a test binary quick to start
#
# -DVELKOR_COMPILE_CHECK=ON makes a configuration that only checks each
# source compiles by itself.

# The check that each source compiles by itself, as the batches and the
# precompiled headers would hide a missing include: no batches, no
# precompiled headers, and no objects either; the libraries and programs
# are empty stand-ins.
option(VELKOR_COMPILE_CHECK "Only check that every source compiles by itself" OFF)
if(VELKOR_COMPILE_CHECK)
  set(VELKOR_UNITY OFF)
  set(VELKOR_PCH OFF)
  add_compile_options(-fsyntax-only)
  set(touch "${CMAKE_COMMAND} -E touch <TARGET>")
  foreach(lang IN ITEMS C CXX)
    foreach(rule IN ITEMS ARCHIVE_CREATE ARCHIVE_APPEND ARCHIVE_FINISH LINK_EXECUTABLE
                          CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE)
      set(CMAKE_${lang}_${rule} "${touch}")
    endforeach()
  endforeach()
endif()
option(VELKOR_UNITY "Compile the sources of each library in batches" ON)
option(VELKOR_PCH "Precompile the test framework's headers" ON)
set(VELKOR_UNITY_BATCH 8 CACHE STRING "Sources in one unity batch")

# The compiler cache, unless the user chose a launcher. Paths under the
# project root are hashed relative to the build folder and the folder
# itself is left out, so a checkout anywhere hits the cache of another;
# the sloppiness lets compiles with a precompiled header be cached.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    set(VELKOR_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${VELKOR_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VELKOR_LAUNCHER})
  endif()
endif()

# mold links the large test binaries several times faster than the default.
include(CheckLinkerFlag)
find_program(VELKOR_MOLD mold)
if(VELKOR_MOLD)
  check_linker_flag(CXX -fuse-ld=mold VELKOR_LINKS_WITH_MOLD)
  if(VELKOR_LINKS_WITH_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# A test binary starts once for each of its tests; built position-dependent
# the loader has little to relocate, a third of a sanitizer build's start.
check_linker_flag(CXX -no-pie VELKOR_LINKS_NO_PIE)
function(velkor_test_binary target)
  if(VELKOR_LINKS_NO_PIE)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# A sanitizer's report needs only the line tables; and the checked build
# runs the whole suite, whose races and laps take a fraction of the time
# with the cheapest optimisations on (the sanitizers' own advice).
if(VELKOR_SANITIZE)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1> $<$<CONFIG:Debug>:-O1>)
endif()

# Each batch is a file of the build folder including its sources by their
# path from the project root, so it reads the same in every checkout. A
# source with compile settings of its own, or marked
# SKIP_UNITY_BUILD_INCLUSION, compiles alone; the batches are made once the
# folder's CMakeLists.txt has set them.
function(velkor_finish target)
  # (a deferred call reads its variables when it runs: the name goes in as text)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _velkor_finish [[${target}]])")
endfunction()

function(_velkor_finish target)
  velkor_checkout_paths(${target})
  if(VELKOR_UNITY)
    _velkor_unity_batches(${target})
  endif()
endfunction()

function(_velkor_own_settings source out)
  set(${out} TRUE PARENT_SCOPE)
  foreach(property IN ITEMS SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_FLAGS
                            INCLUDE_DIRECTORIES)
    get_source_file_property(value ${source} ${property})
    if(value)
      return()
    endif()
  endforeach()
  # Stand-ins of velkor_checkout_paths are alike for all.
  get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
  if(definitions)
    foreach(definition IN LISTS definitions)
      if(NOT definition MATCHES "_run_cmake_again$")
        return()
      endif()
    endforeach()
  endif()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(_velkor_unity_batches target)
  _velkor_target_sources(${target} sources)
  set(batched "")
  foreach(source IN LISTS sources)
    _velkor_own_settings(${source} own)
    if(NOT own)
      list(APPEND batched ${source})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(batch 0)
  set(text "")
  set(inBatch 0)
  foreach(source IN LISTS batched)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND text "#include \"${path}\"\n")
    math(EXPR inBatch "${inBatch} + 1")
    math(EXPR count "${count} - 1")
    if(inBatch EQUAL VELKOR_UNITY_BATCH OR count EQUAL 0)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${batch}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
      target_sources(${target} PRIVATE ${file})
      get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
      if(definitions)
        set_property(SOURCE ${file} PROPERTY COMPILE_DEFINITIONS ${definitions})
      endif()
      # To g++ the sources of a batch are headers, where an unnamed
      # namespace's type inside another type draws a warning meant for headers.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_property(SOURCE ${file} PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
      math(EXPR batch "${batch} + 1")
      set(text "")
      set(inBatch 0)
    endif()
  endforeach()
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# The test framework and the standard headers most tests use, compiled once
# (by a target of its own) and shared by every test binary whose settings
# allow it. g++ only: clang refuses a header compiled without a source's own
# definitions.
set(VELKOR_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array> <chrono> <cmath>
    <cstdint> <cstdio> <cstring> <filesystem> <fstream> <functional> <map> <memory> <set>
    <sstream> <string> <thread> <vector>)
function(velkor_test_headers target)
  if(NOT VELKOR_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  # Definitions or options from our libraries (a toolkit's change what the
  # standard headers declare) call for a copy of its own.
  _velkor_linked(${target} linked)
  set(settings "")
  foreach(lib IN LISTS linked)
    foreach(property IN ITEMS INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
      get_target_property(values ${lib} ${property})
      if(values)
        list(APPEND settings ${values})
      endif()
    endforeach()
  endforeach()
  if(settings)
    target_precompile_headers(${target} PRIVATE ${VELKOR_TEST_HEADERS})
    return()
  endif()
  if(NOT TARGET velkor_test_headers)
    set(source ${CMAKE_BINARY_DIR}/velkor_test_headers.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled test headers' own compile.\n")
    add_library(velkor_test_headers OBJECT ${source})
    target_link_libraries(velkor_test_headers PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options)
      target_compile_options(velkor_test_headers PRIVATE ${options})
    endif()
    target_precompile_headers(velkor_test_headers PRIVATE ${VELKOR_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM velkor_test_headers)
endfunction()
