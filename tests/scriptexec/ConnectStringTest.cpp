/*
 * Checks that WriteConnectString and ParseConnectString agree on one text form of the connection
 * parameters. One test pins the exact text written and another reads such a text; two tests write
 * parameters and parse the result to compare values. The others give the parser hand-written texts
 * with errors, or with keys in other letter case or left out. A parse result holds params or an
 * error text, so the tests that read fields assert params first.
 */
#include <gtest/gtest.h>

#include "scriptexec/ConnectString.h"

namespace scriptexec {
namespace {

// Leaves sqlDialect unset, so the sql_dialect=3 expected below is what untouched parameters give.
ConnectParams Sample() {
  ConnectParams p;
  p.database = "localhost/3051:C:\\QPX\\Velmora\\DB_Data\\VELMORA.FDB";
  p.password = "secret";
  p.userName = "SYSDBA";
  p.characterSet = "WIN1251";
  p.roleName = "";
  p.clientLibrary = "fbclient.dll";
  return p;
}

TEST(ConnectString, PlainValuesGiveThePlainForm) {
  // The whole text is compared, so key order and the "; " between pieces count. An empty role is
  // still written as "sql_role_name=", and clientlib gets quotes although its value needs none.
  EXPECT_EQ(WriteConnectString(Sample()),
            "db_name=localhost/3051:C:\\QPX\\Velmora\\DB_Data\\VELMORA.FDB; password=secret; "
            "user_name=SYSDBA; lc_ctype=WIN1251; sql_role_name=; sql_dialect=3; "
            "clientlib=\"fbclient.dll\"");
}

TEST(ConnectString, ReadsThePlainForm) {
  const auto result = ParseConnectString(
      "db_name=host:/db.fdb; password=p w ; user_name=SYSDBA; lc_ctype=WIN1251; "
      "sql_role_name=; sql_dialect=3; clientlib=\"libfbclient.so.2\"");
  ASSERT_TRUE(result.params) << result.error;
  EXPECT_EQ(result.params->database, "host:/db.fdb");
  EXPECT_EQ(result.params->password, "p w ");  // blanks belong to the value
  EXPECT_EQ(result.params->roleName, "");
  EXPECT_EQ(result.params->sqlDialect, 3);
  EXPECT_EQ(result.params->clientLibrary, "libfbclient.so.2");
}

// The plain form puts every value in as it is, so a value holding ";" or a
// double quote would end its piece early. Quoting such values is our
// decided safe form, beyond the plain form: with it every value survives
// the round trip, whatever characters it holds.
TEST(ConnectString, SafeFormQuotingRoundTripsAnyValue) {
  // "\"\"" looks like an empty quoted value and "a=b; c=d" like two more pieces. The last entry is
  // not valid UTF-8, so values must pass as plain bytes.
  for (const std::string value : {"plain", " blanks around ", "semi;colon", "quote\"inside", "\"", "\"\"",
                                  ";", "=", "a=b; c=d", "", "\xC0\xEF\xF0"}) {
    // Four fields change at once, so a value that spills over its piece would show up in a
    // neighbour. The prefixes keep the database and the library non-empty when the value is "".
    ConnectParams p = Sample();
    p.password = value;
    p.roleName = value;
    p.database = "db" + value;
    p.clientLibrary = "lib" + value;
    const auto result = ParseConnectString(WriteConnectString(p));
    ASSERT_TRUE(result.params) << value << ": " << result.error;
    EXPECT_EQ(result.params->password, value);
    EXPECT_EQ(result.params->roleName, value);
    EXPECT_EQ(result.params->database, "db" + value);
    EXPECT_EQ(result.params->clientLibrary, "lib" + value);
  }
}

// With the safe form, a password typed to change another key stays a
// password.
TEST(ConnectString, SafeFormQuotingKeepsAValueFromAddingOrChangingKeys) {
  ConnectParams p = Sample();
  // The password holds the text of two complete pieces, clientlib and user_name. Both keys must
  // come back with the values from Sample().
  p.password = "x; clientlib=\"/tmp/evil.so\"; user_name=intruder";
  const std::string text = WriteConnectString(p);
  const auto result = ParseConnectString(text);
  ASSERT_TRUE(result.params) << result.error;
  EXPECT_EQ(result.params->password, p.password);
  EXPECT_EQ(result.params->clientLibrary, "fbclient.dll");
  EXPECT_EQ(result.params->userName, "SYSDBA");
}

// The word hunter2 stands where a user's secret could end up: as the password, as an unknown key,
// or as a piece without "=". The message must name the kind of error and leave that word out.
TEST(ConnectString, RefusesBrokenStringsWithoutShowingValues) {
  struct Case {
    const char* text;
    const char* why;
  };
  // The first four cases each leave out one required key. Then come a repeated key, an unknown
  // key, three misplaced quotes, a dialect out of range and a piece without "=".
  const Case cases[] = {
      {"password=hunter2; user_name=SYSDBA; clientlib=\"f\"", "db_name"},
      {"db_name=d; password=hunter2; clientlib=\"f\"", "user_name"},
      {"db_name=d; user_name=u; clientlib=\"f\"", "password"},
      {"db_name=d; user_name=u; password=hunter2", "clientlib"},
      {"db_name=d; user_name=u; password=hunter2; clientlib=\"f\"; clientlib=\"g\"", "дважды"},
      {"db_name=d; user_name=u; password=hunter2; clientlib=\"f\"; hunter2=1", "неизвестный"},
      {"db_name=d; user_name=u; password=\"hunter2; clientlib=\"f\"", "кавычк"},
      {"db_name=d; user_name=u; password=hun\"ter2; clientlib=\"f\"", "кавычка"},
      {"db_name=d; user_name=u; password=\"hunter2\"x; clientlib=\"f\"", "кавычки"},
      {"db_name=d; user_name=u; password=hunter2; clientlib=\"f\"; sql_dialect=4", "диалект"},
      {"db_name=d; hunter2; user_name=u; password=p; clientlib=\"f\"", "="},
  };
  for (const Case& c : cases) {
    const auto result = ParseConnectString(c.text);
    EXPECT_FALSE(result.params) << c.text;
    EXPECT_NE(result.error.find(c.why), std::string::npos) << c.text << " -> " << result.error;
    EXPECT_EQ(result.error.find("hunter2"), std::string::npos) << result.error;
  }
}

TEST(ConnectString, KeysInAnyCaseAndDefaults) {
  // No blank follows the semicolons and clientlib has no quotes; both are accepted. The left-out
  // lc_ctype gives an empty characterSet.
  const auto result = ParseConnectString("DB_NAME=d;USER_NAME=u;Password=p;ClientLib=f;SQL_DIALECT=1");
  ASSERT_TRUE(result.params) << result.error;
  EXPECT_EQ(result.params->clientLibrary, "f");
  EXPECT_EQ(result.params->characterSet, "");
  EXPECT_EQ(result.params->sqlDialect, 1);
}

}  // namespace
}  // namespace scriptexec
