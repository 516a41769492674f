# Run after a test program is linked (cmake -P): lists its cases and writes CTEST_FILE, which adds
# one CTest test per test suite, running that suite's listed cases in one process. Starting a test
# program costs more than most of its cases, the more so under the sanitizers, and the cases of a
# suite share their fixture and file anyway.
#
# TEST_EXECUTABLE, TEST_FILTER (gtest filter of the cases to list; may be empty), WORKING_DIR,
# CTEST_FILE, TOOLS_DIR (KORV_TOOLS_DIR of the tests), TIMEOUT (per suite), COST (per case; ctest
# starts the costliest first when it has no timings), RESOURCE_LOCK (may be empty).

set(_args --gtest_list_tests)
if(TEST_FILTER)
  list(APPEND _args "--gtest_filter=${TEST_FILTER}")
endif()
execute_process(COMMAND "${TEST_EXECUTABLE}" ${_args} WORKING_DIRECTORY "${WORKING_DIR}" TIMEOUT 120
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_rc}):\n${_out}\n${_err}")
endif()

# "Suite." then "  case" lines, each perhaps followed by "  # GetParam() = ...".
string(REPLACE ";" "\\;" _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_suites)
set(_suite "")
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "#.*" "" _line "${_line}")
  if(_line MATCHES "^([^ ]+)\\.[ ]*$")
    set(_suite "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^  +([^ ]+)[ ]*$" AND _suite)
    set(_case "${CMAKE_MATCH_1}")
    if(_suite MATCHES "(^|/)DISABLED_" OR _case MATCHES "^DISABLED_")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${_suite}" _key)
    if(NOT DEFINED _cases_${_key})
      list(APPEND _suites "${_suite}")
      set(_cases_${_key} "")
    endif()
    list(APPEND _cases_${_key} "${_suite}.${_case}")
  elseif(NOT _line STREQUAL "" AND NOT _line MATCHES "^Running main\\(\\) from ")
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests: unexpected line '${_line}'")
  endif()
endforeach()

set(_script "")
foreach(_suite IN LISTS _suites)
  string(MAKE_C_IDENTIFIER "${_suite}" _key)
  list(LENGTH _cases_${_key} _count)
  list(JOIN _cases_${_key} ":" _filter)
  math(EXPR _cost "${_count} * ${COST}")
  string(APPEND _script
         "add_test([==[${_suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_filter}]==])\n"
         "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
         " ENVIRONMENT [==[KORV_TOOLS_DIR=${TOOLS_DIR}]==] TIMEOUT ${TIMEOUT} COST ${_cost}")
  if(RESOURCE_LOCK)
    string(APPEND _script " RESOURCE_LOCK [==[${RESOURCE_LOCK}]==]")
  endif()
  string(APPEND _script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${_script}")
