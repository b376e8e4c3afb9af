# A test binary's tests run in groups, a few suites to a process: starting a
# sanitizer build and opening a display cost more than most tests.
#
#   velkor_test_groups(<target>)   the groups, listed when ctest runs
#
# ctest names a group after its binary and suites ("app_tests:ComboTest+
# QPMDTest", or "app_tests:BigSuite~2" for a part of a large suite), so
# `ctest -R <Suite>` still picks a suite. Each group writes its tests'
# results to <build>/test-results, which scripts/test-results.sh turns into
# one line per test. A suite whose tests must each have a process of their
# own (they change what a process cannot undo) is named in the target's
# VELKOR_TESTS_ALONE property. A target's VELKOR_TEST_FILTER (a Google Test
# filter) keeps only the tests it matches (cmake/ThreadTests.cmake).
#
# The software GL driver's shader cache writes from a thread of its own that
# is still ending as the process exits, just when the leak checker stops every
# thread; on a busy machine the checker then crashes. The tests compile few
# shaders, so they run without the cache.

set(VELKOR_TEST_GROUP 16 CACHE STRING "Tests run in one process at most")

function(velkor_test_groups target)
  set(binary "$<TARGET_FILE:${target}>")
  set(environment "$<TARGET_PROPERTY:${target},VELKOR_TEST_ENVIRONMENT>")
  set(groups ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake)
  set(script ${PROJECT_SOURCE_DIR}/cmake/test_groups.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
"if(EXISTS \"${binary}\")
  if(NOT EXISTS \"${groups}\" OR \"${binary}\" IS_NEWER_THAN \"${groups}\"
     OR \"${script}\" IS_NEWER_THAN \"${groups}\" OR \"${include}\" IS_NEWER_THAN \"${groups}\")
    set(CMAKE \"${CMAKE_COMMAND}\")
    set(BINARY \"${binary}\")
    set(TARGET \"${target}\")
    set(OUT \"${groups}\")
    set(RESULTS \"${CMAKE_BINARY_DIR}/test-results\")
    set(SIZE \"${VELKOR_TEST_GROUP}\")
    set(ALONE \"$<TARGET_PROPERTY:${target},VELKOR_TESTS_ALONE>\")
    set(FILTER [==[$<TARGET_PROPERTY:${target},VELKOR_TEST_FILTER>]==])
    set(ENVIRONMENT [==[VELKOR_HEADLESS=1;MESA_SHADER_CACHE_DISABLE=true$<$<BOOL:${environment}>:;${environment}>]==])
    include(\"${script}\")
  endif()
  include(\"${groups}\")
  # Made before the groups start: two making it at once could both fail.
  file(MAKE_DIRECTORY \"${CMAKE_BINARY_DIR}/test-results\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
