# One ctest test per QTest case, found in the built program as
# gtest_discover_tests finds the cases of a GoogleTest program: after each
# build the program lists its own cases (-functions), so that a case added
# to the program is run without being named here as well.
#
#   qtest_discover_tests(target PREFIX <name prefix> [ENVIRONMENT <var=value>...])
#
# gives the tests <prefix><case>, each running "target <case>" with the
# environment given.

set(_QTEST_DISCOVERY_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/QTestDiscoveryRun.cmake")

function(qtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "ENVIRONMENT")
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_qtests.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_qtests_include.cmake")
  # A list would come apart into arguments of the command.
  string(REPLACE ";" "|" environment "${arg_ENVIRONMENT}")
  # The list is made by running the program, which needs a platform to
  # make its application object on.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_PREFIX=${arg_PREFIX}"
            -D "TEST_ENVIRONMENT=${environment}"
            -D "TESTS_FILE=${tests_file}"
            -P "${_QTEST_DISCOVERY_SCRIPT}"
    BYPRODUCTS "${tests_file}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
