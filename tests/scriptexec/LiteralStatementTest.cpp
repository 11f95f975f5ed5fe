/*
 * Checks how a statement made of plain literals is taken apart, compared with others and written
 * again as a block with parameters. ParseLiteralStatement yields the fixed text as pieces and the
 * literals as values; a piece stands before, between and after the values, so there is one more
 * piece than values. A statement of another form yields nothing. SameShape tells which parsed
 * statements differ only in their values, and ParameterisedBlock repeats one shape for several
 * rows.
 */
#include <gtest/gtest.h>

#include "scriptexec/LiteralStatement.h"

namespace scriptexec {
namespace {

TEST(LiteralStatement, ReadsInsertsOfPlainLiterals) {
  const auto insert = ParseLiteralStatement(
      "INSERT INTO EMPLOY (EMPID, NAME, RATE, NOTE)\r\nVALUES (-12, 'it''s; x', 1.50, NULL)");
  ASSERT_TRUE(insert);
  EXPECT_EQ(insert->pieces,
            (std::vector<std::string_view>{"INSERT INTO EMPLOY (EMPID, NAME, RATE, NOTE)\r\nVALUES (", ", ",
                                           ", ", ", ", ")"}));
  ASSERT_EQ(insert->values.size(), 4u);
  EXPECT_EQ(insert->values[0].kind, LiteralValue::kNumber);
  // The minus sign belongs to the value, so the piece before it ends at the bracket.
  EXPECT_EQ(insert->values[0].number, -12);
  EXPECT_EQ(insert->values[0].scale, 0);
  EXPECT_EQ(insert->values[1].kind, LiteralValue::kString);
  // The outer quotes are gone and the doubled quote has become one; the semicolon inside is
  // ordinary text.
  EXPECT_EQ(insert->values[1].text, "it's; x");
  // A decimal is kept as its digits without the point plus a scale: 1.50 gives 150 with scale 2,
  // so the closing zero counts.
  EXPECT_EQ(insert->values[2].number, 150);
  EXPECT_EQ(insert->values[2].scale, 2);
  EXPECT_EQ(insert->values[3].kind, LiteralValue::kNull);

  // Eighteen digits are accepted; the nineteen-digit number in the test of refused statements is
  // not.
  const auto noColumns = ParseLiteralStatement("insert into T values (999999999999999999, '')");
  ASSERT_TRUE(noColumns);
  EXPECT_EQ(noColumns->values[0].number, 999999999999999999);
}

TEST(LiteralStatement, ReadsUpdatesAndDeletesByKey) {
  const auto update = ParseLiteralStatement(
      "UPDATE PARTS SET NAME = 'Ролик', WEIGHT = 217.463 WHERE PARTNO = 2002 AND KIND = -1");
  ASSERT_TRUE(update);
  // The statement ends with a value, so the last piece is empty but still present.
  EXPECT_EQ(update->pieces, (std::vector<std::string_view>{"UPDATE PARTS SET NAME = ", ", WEIGHT = ",
                                                           " WHERE PARTNO = ", " AND KIND = ", ""}));
  EXPECT_EQ(update->values[1].number, 217463);
  EXPECT_EQ(update->values[1].scale, 3);

  // An update without a condition is accepted, unlike the bare delete refused below.
  const auto all = ParseLiteralStatement("update T set A = 1");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->values.size(), 1u);

  const auto remove = ParseLiteralStatement("delete from SECTIONS where ID = 3 -- gone");
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->pieces.back(), " -- gone");
}

TEST(LiteralStatement, LeavesEverythingElseToTheServer) {
  for (const char* text : {
           "insert into T values (1e3)",    // a float
           "insert into T values (1 + 2)",  // an expression
           "insert into T values (.5)",     // no digits before the point
           "insert into T values (1. 5)",   // blank after the point
           "insert into T values (DATE '2020-01-01')",
           "insert into T values (_UTF8 'x')",
           "insert into T values (x'41')",
           "insert into T values (q'{x}')",
           "insert into T values (1234567890123456789)",  // 19 digits
           "insert into T values (current_date)",
           "insert into T values (gen_id(G, 1))",
           "insert into T select 1 from rdb$database",
           "insert into T values (1) returning ID",
           "insert into \"t\" values (1)",
           "update T set A = A + 1",
           "update T set A = 1 where B > 2",
           "update T set A = 1 where B = 2 or C = 3",
           "update T set A = 1 where B = C",
           "delete from T",
           "delete from T where A in (1, 2)",
           "select 1 from rdb$database",
       }) {
    // An empty result means that the statement was not taken apart.
    EXPECT_FALSE(ParseLiteralStatement(text)) << text;
  }
}

TEST(LiteralStatement, ShapesAndTheirBlock) {
  const auto a = *ParseLiteralStatement("insert into T (A, B, C) values (1, 'x', 1.5)");
  // Differs from a in sign, digits and string length only; 2.0 has scale 1, just like 1.5.
  const auto b = *ParseLiteralStatement("insert into T (A, B, C) values (-7, 'longer', 2.0)");
  const auto otherScale = *ParseLiteralStatement("insert into T (A, B, C) values (1, 'x', 1.25)");
  const auto otherNull = *ParseLiteralStatement("insert into T (A, B, C) values (null, 'x', 1.5)");
  // Only a blank after a comma is missing, yet the pieces differ, so the shape does too.
  const auto otherBlanks = *ParseLiteralStatement("insert into T (A, B, C) values (1,'x', 1.5)");
  EXPECT_TRUE(SameShape(a, b));
  EXPECT_FALSE(SameShape(a, otherScale));
  EXPECT_FALSE(SameShape(a, otherNull));
  EXPECT_FALSE(SameShape(a, otherBlanks));

  // Two rows of three values: parameters are named by row and position, both counted from 0. The
  // 16 is the declared string length, and the numbers take 0. A number with scale 0 becomes
  // BIGINT, one with scale 1 NUMERIC(18, 1).
  EXPECT_EQ(ParameterisedBlock(a, 2, {0, 16, 0}, "WIN1251"),
            "EXECUTE BLOCK (\n"
            "P0_0 BIGINT = ?,\nP0_1 VARCHAR(16) CHARACTER SET WIN1251 = ?,\nP0_2 NUMERIC(18, 1) = ?,\n"
            "P1_0 BIGINT = ?,\nP1_1 VARCHAR(16) CHARACTER SET WIN1251 = ?,\nP1_2 NUMERIC(18, 1) = ?)\n"
            "AS BEGIN\n"
            "insert into T (A, B, C) values (:P0_0, :P0_1, :P0_2);\n"
            "insert into T (A, B, C) values (:P1_0, :P1_1, :P1_2);\n"
            "END");
  const auto commented = *ParseLiteralStatement("delete from T where A = 1 -- x");
  // The closing piece ends in a line comment, so the semicolon must stand on the next line or the
  // comment would swallow it.
  EXPECT_NE(ParameterisedBlock(commented, 1, {0}, "NONE").find("-- x\n;\n"), std::string::npos);
  // Lengths are rounded up: an empty string still gets 16, and 17 goes straight to 64.
  EXPECT_EQ(StringParameterLength(0), 16u);
  EXPECT_EQ(StringParameterLength(17), 64u);
}

}  // namespace
}  // namespace scriptexec
