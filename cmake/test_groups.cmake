# Lists a test binary's tests and writes the ctest lines of its groups (see
# cmake/TestGroups.cmake). Run by ctest, before the tests, whenever the
# binary is newer than the file.
#
# BINARY   the test binary          OUT      the file of ctest lines
# TARGET   its target's name        RESULTS  the folder of the groups' results
# SIZE     tests in a group at most ALONE    suites run one test a process
# ENVIRONMENT  the groups' environment, as a list
# FILTER   a Google Test filter: only the tests it matches, each group
#          naming its tests one by one (optional)
# CMAKE    the cmake program
#
# Beside OUT, a .txt file names each test with the file of its group's
# results.

# Included by ctest, which sets no policies.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# In the groups' environment: a binary may read it as it starts.
set(listFilter "")
if(FILTER)
  set(listFilter "--gtest_filter=${FILTER}")
endif()
execute_process(COMMAND "${CMAKE}" -E env ${ENVIRONMENT} "${BINARY}" --gtest_list_tests ${listFilter}
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${BINARY} --gtest_list_tests failed (${code}):\n${listed}${errors}")
endif()

# Suites and their tests in the binary's order. Only names are kept: the
# comments after them (a parameter's value) may hold any character.
string(REGEX REPLACE "[;\\[\\]]" "," listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(tests_${suite} "")
  elseif(line MATCHES "^  ([^ #]+)( +#.*)?$" AND DEFINED suite)
    list(APPEND tests_${suite} ${CMAKE_MATCH_1})
  endif()
endforeach()

# Each test has the time a test alone had; a group, the sum.
set(TEST_TIMEOUT 300)
set(text "")
set(tests "")
set(count 0)
# A group: its ctest name, its filter and the variable listing its tests.
macro(add_group groupName groupFilter groupTests)
  math(EXPR count "${count} + 1")
  list(LENGTH ${groupTests} groupSize)
  math(EXPR timeout "${TEST_TIMEOUT} * ${groupSize}")
  foreach(test IN LISTS ${groupTests})
    string(APPEND tests "${TARGET}_${count}.xml ${test}\n")
  endforeach()
  string(APPEND text "add_test([==[${TARGET}:${groupName}]==] \"${BINARY}\" [==[--gtest_filter=${groupFilter}]==]
  [==[--gtest_output=xml:${RESULTS}/${TARGET}_${count}.xml]==])
set_tests_properties([==[${TARGET}:${groupName}]==] PROPERTIES ENVIRONMENT [==[${ENVIRONMENT}]==]
  TIMEOUT ${timeout})
")
endmacro()

# Whole suites join a group while it has room; a suite larger than a group
# is cut in parts of its own.
set(names "")
set(filter "")
set(members "")
set(size 0)
macro(flush)
  if(names)
    list(JOIN names "+" joined)
    list(JOIN filter ":" joinedFilter)
    add_group("${joined}" "${joinedFilter}" members)
  endif()
  set(names "")
  set(filter "")
  set(members "")
  set(size 0)
endmacro()
foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} n)
  if(n EQUAL 0)
    continue()
  endif()
  if(suite IN_LIST ALONE)
    foreach(test IN LISTS tests_${suite})
      set(one "${suite}.${test}")
      add_group("${one}" "${one}" one)
    endforeach()
  elseif(n GREATER SIZE)
    set(part 0)
    set(chunk "")
    foreach(test IN LISTS tests_${suite})
      list(APPEND chunk "${suite}.${test}")
      list(LENGTH chunk m)
      if(m EQUAL SIZE)
        math(EXPR part "${part} + 1")
        list(JOIN chunk ":" joinedFilter)
        add_group("${suite}~${part}" "${joinedFilter}" chunk)
        set(chunk "")
      endif()
    endforeach()
    if(chunk)
      math(EXPR part "${part} + 1")
      list(JOIN chunk ":" joinedFilter)
      add_group("${suite}~${part}" "${joinedFilter}" chunk)
    endif()
  elseif(FILTER)
    # A suite's pattern would bring back the tests the filter left out.
    foreach(test IN LISTS tests_${suite})
      list(LENGTH members m)
      if(m EQUAL SIZE)
        flush()
      endif()
      list(APPEND names ${suite})
      list(REMOVE_DUPLICATES names)
      list(APPEND filter "${suite}.${test}")
      list(APPEND members "${suite}.${test}")
    endforeach()
  else()
    math(EXPR after "${size} + ${n}")
    if(after GREATER SIZE)
      flush()
      set(after ${n})
    endif()
    list(APPEND names ${suite})
    list(APPEND filter "${suite}.*")
    foreach(test IN LISTS tests_${suite})
      list(APPEND members "${suite}.${test}")
    endforeach()
    set(size ${after})
  endif()
endforeach()
flush()
file(WRITE "${OUT}" "${text}")
# Each test beside the file of its group's results, for scripts/test-results.sh.
string(REGEX REPLACE "\\.cmake$" ".txt" list "${OUT}")
file(WRITE "${list}" "${tests}")

cmake_policy(POP)
