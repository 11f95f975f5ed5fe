# Run by qtest_discover_tests after a build: lists the program's QTest cases
# and writes the ctest file that names one test per case.
# In: TEST_EXECUTABLE, TEST_PREFIX, TEST_ENVIRONMENT (its entries parted by
# "|"), TESTS_FILE.

string(REPLACE "|" ";" TEST_ENVIRONMENT "${TEST_ENVIRONMENT}")

set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(
  COMMAND "${TEST_EXECUTABLE}" -functions
  OUTPUT_VARIABLE listed
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions failed (${result}):\n${errors}")
endif()

string(REPLACE "\n" ";" lines "${listed}")
set(content "")
set(count 0)
foreach(line IN LISTS lines)
  # "caseName()" per case.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    set(case "${CMAKE_MATCH_1}")
    string(APPEND content "add_test([=[${TEST_PREFIX}${case}]=] [=[${TEST_EXECUTABLE}]=] [=[${case}]=])\n")
    if(TEST_ENVIRONMENT)
      string(APPEND content
        "set_tests_properties([=[${TEST_PREFIX}${case}]=] PROPERTIES ENVIRONMENT [=[${TEST_ENVIRONMENT}]=])\n")
    endif()
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions listed no case:\n${listed}")
endif()
file(WRITE "${TESTS_FILE}" "${content}")
