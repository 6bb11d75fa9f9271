# Read by ctest, not by the build: lists a GoogleTest program's cases and writes one ctest test per
# test suite, which runs the suite's cases in one process (--gtest_filter=<suite>.*) and is named
# after the suite, so that a failure still says where it is. tessaphone_test_suites
# (cmake/Tessaphone.cmake) has ctest include this whenever the program is newer than its list.
#
# tessaphone_write_test_suites(program output listing_timeout working_directory [property value ...])
# The tests' properties come last and as they are: a property's name (TIMEOUT, WORKING_DIRECTORY)
# must not be read as an argument of this function.
function(tessaphone_write_test_suites S_EXECUTABLE S_OUTPUT S_LISTING_TIMEOUT S_WORKING_DIRECTORY)
  set(S_PROPERTIES ${ARGN})
  execute_process(COMMAND ${S_EXECUTABLE} --gtest_list_tests
                  WORKING_DIRECTORY ${S_WORKING_DIRECTORY}
                  TIMEOUT ${S_LISTING_TIMEOUT}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the test cases of ${S_EXECUTABLE} failed (${result}):\n${listing}${errors}")
  endif()
  # A suite's line starts in the first column and ends its name with a dot ("Suite." or
  # "Instances/Suite."); the cases follow, indented, and the parameter values printed after them
  # may hold any character, so only the suites' lines are read.
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." suites "${listing}")
  list(TRANSFORM suites REPLACE "^\n?(.*)\\.$" "\\1")
  if(NOT suites)
    message(FATAL_ERROR "${S_EXECUTABLE} lists no test suite:\n${listing}")
  endif()
  # Skipped only when none of its cases passed and none failed: a skipped case beside a failed one
  # must not hide the failure, which GoogleTest lists after the skipped ones.
  set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:(\n\\[  SKIPPED \\] [^\n]*)+(\n[^[\n][^\n]*)*\n*$")
  set(script "")
  foreach(suite IN LISTS suites)
    string(APPEND script "add_test([==[${suite}]==] [==[${S_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${S_WORKING_DIRECTORY}]==]\n"
           "  SKIP_REGULAR_EXPRESSION [==[${all_skipped}]==]")
    foreach(word IN LISTS S_PROPERTIES)
      string(APPEND script " [==[${word}]==]")
    endforeach()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE ${S_OUTPUT} "${script}")
endfunction()
