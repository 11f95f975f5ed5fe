# Settings of the test machine, sourced by the scripts that install and test.
# The SYSDBA password of the test server lives here, never in the program.
export FIREBIRD_TEST_PASSWORD="${FIREBIRD_TEST_PASSWORD:-masterkey}"
export FIREBIRD_TEST_PORT="${FIREBIRD_TEST_PORT:-3051}"
