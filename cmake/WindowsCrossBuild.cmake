# Settings of the Windows cross build (mingw-w64, tests under Wine), read by
# the top-level list after project().

# What builds for Windows here: the window is the native one (winapp), not
# the Qt one (app), and the Firebird-backed tests need the Linux test server.
set(UPDATER_SKIPPED_COMPONENTS app)
set(UPDATER_TEST_AREAS contract unit scriptexec engine window win32 winapp cli package)

# Debian's Firebird header is portable (it has its own _WIN32 branch); it
# gets a folder of its own so that no other Linux header comes along.
set(UPDATER_FIREBIRD_HEADER /usr/include/ibase.h)
if(EXISTS ${UPDATER_FIREBIRD_HEADER})
  configure_file(${UPDATER_FIREBIRD_HEADER} ${CMAKE_BINARY_DIR}/firebird-include/ibase.h COPYONLY)
  include_directories(SYSTEM ${CMAKE_BINARY_DIR}/firebird-include)
endif()

# Test lists are read when ctest runs, under Wine, not at build time.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
