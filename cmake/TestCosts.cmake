# tessaphone_apply_test_costs(base per_case sources...), run by ctest when it starts.
# The line right above a TEST or TEST_F that ctest should start early reads "// Cost: N s", the
# seconds the test takes on an idle machine. Its ctest test gets the cost `base` + N: the case
# itself where each case is a test of its own (`per_case`), else its suite, which adds up the
# costs of its cases. Beside its definition, the cost moves with a renamed test; a cost line that
# stands above no TEST or TEST_F fails the run instead of being dropped.
function(tessaphone_apply_test_costs base per_case)
  set(tests)
  foreach(source IN LISTS ARGN)
    file(READ ${source} text)
    string(REGEX MATCHALL "// Cost: [^\n]*" marked "${text}")
    string(REGEX MATCHALL "// Cost: [0-9]+ s\n(TEST|TEST_F)\\([A-Za-z0-9_]+,[ \n]*[A-Za-z0-9_]+\\)" found "${text}")
    list(LENGTH marked marked_count)
    list(LENGTH found found_count)
    if(NOT marked_count EQUAL found_count)
      message(FATAL_ERROR "${source}: a \"// Cost: N s\" line stands right above each TEST or TEST_F it is for")
    endif()
    foreach(match IN LISTS found)
      string(REGEX REPLACE "^// Cost: ([0-9]+) s\n[A-Z_]+\\(([A-Za-z0-9_]+),[ \n]*([A-Za-z0-9_]+)\\)$" "\\1;\\2;\\3"
             parts "${match}")
      list(GET parts 0 seconds)
      list(GET parts 1 suite)
      list(GET parts 2 case)
      set(test ${suite})
      if(per_case)
        set(test ${suite}.${case})
      endif()
      if(NOT DEFINED cost_${test})
        set(cost_${test} ${base})
        list(APPEND tests ${test})
      endif()
      math(EXPR cost_${test} "${cost_${test}} + ${seconds}")
    endforeach()
  endforeach()
  foreach(test IN LISTS tests)
    set_tests_properties(${test} PROPERTIES COST ${cost_${test}})
  endforeach()
endfunction()
