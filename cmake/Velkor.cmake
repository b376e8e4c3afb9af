# Build conventions shared by every folder of the tree.
#
#   velkor_library(<name> [DEPS ...])   static library of the folder's *.cpp,
#                                       plus one test binary of tests/*.cpp
#   velkor_program(<name> [DEPS ...])   main.cpp as the program, the folder's
#                                       other *.cpp as <name>_lib, tests/*.cpp
#                                       as one test binary against <name>_lib
#
# Sources compile in batches (cmake/BuildSpeed.cmake); one that cannot share
# a batch with its neighbours (the same name in two unnamed namespaces, say)
# is marked SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt. A
# definition holding a path of the checkout reaches only the sources that
# use it (cmake/CheckoutPaths.cmake).

include(${CMAKE_CURRENT_LIST_DIR}/CheckoutPaths.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/BuildSpeed.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TestGroups.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ThreadTests.cmake)

add_compile_options(-Wall -Wextra)
if(VELKOR_WERROR AND NOT VELKOR_FUZZ)
  add_compile_options(-Werror)
endif()

# g++'s undefined-behaviour set leaves out a float converted to an int it
# does not fit: a value from a user's file can be anything.
if(VELKOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

if(VELKOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                      -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

find_package(Threads REQUIRED)

if(VELKOR_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
endif()

function(_velkor_tests target under_test)
  cmake_parse_arguments(T "" "" "TEST_DEPS" ${ARGN})
  if(NOT VELKOR_TESTS)
    return()
  endif()
  # Under ThreadSanitizer only the binaries with thread tests, and only those.
  set(filter "")
  if(VELKOR_TSAN)
    velkor_thread_filter(${target}_tests filter)
    if(NOT filter)
      return()
    endif()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${target}_tests ${tests})
  # Fails a test that starts a thread and is not in cmake/thread-tests.txt.
  set(threadCheck ${PROJECT_SOURCE_DIR}/libs/vendax/core/tests/threadstartcheck.cpp)
  if(NOT threadCheck IN_LIST tests)
    target_sources(${target}_tests PRIVATE ${threadCheck})
  endif()
  if(VELKOR_TSAN)
    set_property(TARGET ${target}_tests PROPERTY VELKOR_TEST_FILTER "${filter}")
    add_dependencies(velkor_thread_tests ${target}_tests)
  endif()
  # A test program that installs hooks when it starts, as the programs using
  # its library do, has its own main (tests/main.cpp).
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp)
    set(main "")
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${target}_tests PRIVATE ${under_test} ${T_TEST_DEPS}
                        GTest::gtest GTest::gmock ${main})
  # Optimising g++ 12 reports overlapping copies, copies out of bounds and
  # mismatched frees inside its own inlined std::string, std::vector and
  # shared_ptr code (GCC bugs 105329, 105651), and values it calls maybe
  # uninitialised inside std::regex's own std::function (GCC bug 107138):
  # the idioms the tests build their expected values with. Only there, only
  # for that compiler; the sanitizer build checks the real copies, frees and
  # reads as they run.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target}_tests PRIVATE -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread
                                                   -Wno-array-bounds -Wno-mismatched-new-delete
                                                   -Wno-maybe-uninitialized)
  endif()
  # Under the sanitizers a test's own sources, large functions of checks,
  # compile in half the time with the debugging optimisations alone and run
  # nearly as fast: the libraries they drive keep their optimisation.
  if(VELKOR_SANITIZE OR VELKOR_TSAN)
    target_compile_options(${target}_tests PRIVATE -Og)
  endif()
  target_compile_definitions(${target}_tests PRIVATE
    VELKOR_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
    VELKOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The checkout's root reaches the tests at run time (vtest::SourceDir), so
  # that the sources using it need no path compiled in.
  set_property(TARGET ${target}_tests APPEND PROPERTY VELKOR_TEST_ENVIRONMENT
               "VELKOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  velkor_absolute_file(${target}_tests)
  velkor_test_headers(${target}_tests)
  velkor_test_binary(${target}_tests)
  velkor_finish(${target}_tests)
  velkor_test_groups(${target}_tests)
  set_property(GLOBAL APPEND PROPERTY VELKOR_CHECKED_TARGETS "tests|${target}_tests")
endfunction()

function(velkor_library name)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/libs ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
  velkor_absolute_file(${name})
  velkor_finish(${name})
  set_property(GLOBAL APPEND PROPERTY VELKOR_LIBRARIES ${name})
  set_property(GLOBAL APPEND PROPERTY VELKOR_CHECKED_TARGETS "lib|${name}")
  _velkor_tests(${name} ${name} TEST_DEPS ${A_TEST_DEPS})
endfunction()

function(velkor_program name)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  add_library(${name}_lib STATIC ${srcs})
  target_include_directories(${name}_lib PUBLIC ${PROJECT_SOURCE_DIR}/libs ${PROJECT_SOURCE_DIR}
                             ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_lib PUBLIC ${A_DEPS} Threads::Threads)
  velkor_absolute_file(${name}_lib)
  velkor_finish(${name}_lib)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_property(GLOBAL APPEND PROPERTY VELKOR_LIBRARIES ${name}_lib)
  set_property(GLOBAL APPEND PROPERTY VELKOR_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY VELKOR_CHECKED_TARGETS "lib|${name}_lib")
  _velkor_tests(${name} ${name}_lib TEST_DEPS ${A_TEST_DEPS})
  if(TARGET ${name}_tests)
    # Process tests start the real program.
    add_dependencies(${name}_tests ${name})
    target_compile_definitions(${name}_tests PRIVATE
      VELKOR_PROGRAM="$<TARGET_FILE:${name}>")
  endif()
endfunction()

# Our libraries that target links, directly or through one another.
function(_velkor_linked target out)
  get_property(ours GLOBAL PROPERTY VELKOR_LIBRARIES)
  set(found "")
  get_target_property(todo ${target} LINK_LIBRARIES)
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST ours AND NOT lib IN_LIST found)
      list(APPEND found ${lib})
      get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND todo ${more})
      endif()
    endif()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# A test that every include keeps to cmake/layers.txt and to the libraries
# its target links (cmake/check_layers.cmake). Called once every folder is in.
function(velkor_layer_test)
  if(NOT VELKOR_TESTS OR VELKOR_TSAN)
    return()
  endif()
  get_property(checked GLOBAL PROPERTY VELKOR_CHECKED_TARGETS)
  set(text "")
  foreach(entry IN LISTS checked)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 kind)
    list(GET entry 1 target)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    _velkor_linked(${target} linked)
    set(linkedFolders "")
    foreach(lib IN LISTS linked)
      get_target_property(libDir ${lib} SOURCE_DIR)
      file(RELATIVE_PATH libFolder ${PROJECT_SOURCE_DIR} ${libDir})
      list(APPEND linkedFolders ${libFolder})
    endforeach()
    list(JOIN linkedFolders " " linkedFolders)
    string(APPEND text "${folder} ${kind} ${target} ${linkedFolders}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/velkor_links.txt "${text}")
  add_test(NAME layers
           COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
                   -DLINKS=${CMAKE_BINARY_DIR}/velkor_links.txt -DEXACT=ON
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  # The check itself catches what it is for: a small tree that breaks both rules.
  set(fixture ${PROJECT_SOURCE_DIR}/cmake/tests/layers)
  add_test(NAME layers_check_fails_on_a_bad_tree
           COMMAND ${CMAKE_COMMAND} -DROOT=${fixture} -DLINKS=${fixture}/links.txt -DEXACT=ON
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(layers_check_fails_on_a_bad_tree PROPERTIES PASS_REGULAR_EXPRESSION
    "low/low.cpp: includes high/high.h of high, which low may not use.*mid/mid.cpp: includes low/low.h of low, but mid_lib does not link low_lib \\(add it to DEPS\\).*high/high.cpp: includes low/low.h of low, which high may not use.*top names high, which none of its sources includes")
  # The engine's rows of the tree's own table: the network may not include
  # the controls (a small tree in a temporary folder).
  add_test(NAME layers_engine_network_may_not_include_controls
           COMMAND ${CMAKE_COMMAND} -E env CMAKE=${CMAKE_COMMAND}
                   bash ${PROJECT_SOURCE_DIR}/cmake/tests/layers-engine/check.sh)
  # Each folder's README names in its "Uses:" line what its row of the table
  # names, and the check catches a README that says otherwise.
  add_test(NAME readme_uses COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
                                    -P ${PROJECT_SOURCE_DIR}/cmake/check_readme_uses.cmake)
  add_test(NAME readme_uses_check_fails_on_a_bad_tree
           COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/cmake/tests/readme-uses
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_readme_uses.cmake)
  set_tests_properties(readme_uses_check_fails_on_a_bad_tree PROPERTIES PASS_REGULAR_EXPRESSION
    "mid/README.md: uses high, which its row of cmake/layers.txt does not name.*high/README.md: leaves out low, which its row of cmake/layers.txt names.*top/README.md: 0 lines start with 'Uses:'")
  # Every random number of the libraries and programs comes from QRandom.
  add_test(NAME random_source COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
                                      -P ${PROJECT_SOURCE_DIR}/cmake/check_random.cmake)
  set(fixture ${PROJECT_SOURCE_DIR}/cmake/tests/random)
  add_test(NAME random_source_check_fails_on_a_bad_tree
           COMMAND ${CMAKE_COMMAND} -DROOT=${fixture} -P ${PROJECT_SOURCE_DIR}/cmake/check_random.cmake)
  set_tests_properties(random_source_check_fails_on_a_bad_tree PROPERTIES PASS_REGULAR_EXPRESSION
    "libs/seed.cpp: draws outside QRandom: std::mt19937 engine\\(1\\);.*engine/bad.cpp: draws outside QRandom: int Bad\\(\\) \\{ return rand\\(\\) % 6; \\}"
    FAIL_REGULAR_EXPRESSION "operand|fine.cpp|srand")
endfunction()

# Tests of the test command's own scripts.
function(velkor_script_tests)
  if(NOT VELKOR_TESTS OR VELKOR_TSAN)
    return()
  endif()
  # Which groups may run once more after LeakSanitizer crashed in them: a log
  # with other failures beside those crashes.
  add_test(NAME lsan_reruns_only_the_leak_checkers_crashes
           COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/tests/reruns/check.sh)
  # The style check of the changed lines, in a temporary git repository.
  add_test(NAME style_check_fails_on_bad_changed_lines
           COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/tests/style/check.sh)
endfunction()
