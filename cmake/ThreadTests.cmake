# The engine's thread tests under ThreadSanitizer.
#
#   -DVELKOR_TSAN=ON   every library under ThreadSanitizer; of the test
#                      binaries only those of cmake/thread-tests.txt, each
#                      listing only its thread tests; the target
#                      velkor_thread_tests builds just them
#
# The list is checked by every ordinary run: a test that starts a thread of
# its own and is not listed fails (libs/vendax/core/tests/threadstartcheck.cpp).
#
# cmake/tsan-known-races.txt names the thread tests that still report a race:
# they are left out of the run until they are fixed, and the file shrinks.

option(VELKOR_TSAN "Build the engine's thread tests under ThreadSanitizer" OFF)

set(VELKOR_THREAD_TESTS_FILE ${CMAKE_CURRENT_LIST_DIR}/thread-tests.txt)
set(VELKOR_TSAN_RACES_FILE ${CMAKE_CURRENT_LIST_DIR}/tsan-known-races.txt)

# Lines of a list file, comments and blank lines left out, each as a list
# of its words.
function(_velkor_list_lines file out)
  file(STRINGS ${file} lines)
  set(kept "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      string(REGEX REPLACE "[ \t]+" "," line "${line}")
      list(APPEND kept "${line}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# The words after target on the lines of a list file that name it.
function(_velkor_listed_for file target out)
  _velkor_list_lines(${file} lines)
  set(found "")
  foreach(line IN LISTS lines)
    string(REPLACE "," ";" words "${line}")
    list(POP_FRONT words binary)
    if(binary STREQUAL target)
      list(APPEND found ${words})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The Google Test filter of a test binary's thread tests less those marked
# "-" (they start a thread but stay out of the run) and its known races (""
# when it has no thread tests).
function(velkor_thread_filter target out)
  _velkor_listed_for(${VELKOR_THREAD_TESTS_FILE} ${target} listed)
  _velkor_listed_for(${VELKOR_TSAN_RACES_FILE} ${target} negative)
  set(positive "")
  foreach(pattern IN LISTS listed)
    if(pattern MATCHES "^-(.+)")
      list(APPEND negative ${CMAKE_MATCH_1})
    else()
      list(APPEND positive ${pattern})
    endif()
  endforeach()
  if(NOT positive)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  list(JOIN positive ":" filter)
  if(negative)
    list(JOIN negative ":" minus)
    string(APPEND filter "-${minus}")
  endif()
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

if(VELKOR_TSAN)
  if(VELKOR_SANITIZE OR VELKOR_FUZZ)
    message(FATAL_ERROR "VELKOR_TSAN builds with neither VELKOR_SANITIZE nor VELKOR_FUZZ")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELKOR_THREAD_TESTS_FILE}
                                                              ${VELKOR_TSAN_RACES_FILE})
  # Optimised a little: the physics steps at -O0 under the sanitizer take
  # most of a test's time. A report needs only the line tables.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=thread)
  add_custom_target(velkor_thread_tests)
  # Each thread test in a process of its own, so that they run side by side;
  # a race of several cars under the sanitizer takes minutes.
  set(VELKOR_TEST_GROUP 1)
  set(VELKOR_TEST_TIMEOUT 2400)
endif()
