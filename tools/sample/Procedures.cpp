/*
 * Builds the Firebird SQL text of a sample database's stored procedures in two versions, 7.x and
 * 8.0, and the lists an update needs to get from one to the other. Template functions take a
 * Version and switch in the 8.0 fragments, while small tables of rows describe the callers of
 * three shared procedures. ProceduresOf7x assembles the whole old set and ProcedureOf80 looks up
 * one definition by name. The dependants and their grants are derived from the same row tables, so
 * a new row reaches all of them together. The code only returns text and keeps no state between
 * calls.
 */
#include "tools/sample/Procedures.h"

#include <stdexcept>

#include "tools/sample/Cp1251.h"
#include "tools/sample/Schema.h"

namespace sample {
namespace {

// Which of the two versions a definition is written for.
enum class Version { V7, V80 };

// Puts the marker on a line of its own before and after the changed text. The text must end with a
// line break, or the closing marker would join its last line. The marker is itself an SQL block
// comment, so the procedure behaves the same with or without it.
std::string Mark(const std::string& changed) {
  return std::string("  ") + kMarker + "\n" + changed + "  " + kMarker + "\n";
}

// ---- procedures whose parameter list changes, and their callers ----

Procedure GoodsPrice(Version v) {
  // The parameter list is left open here because the next statement closes it, with or without the
  // extra 8.0 parameter. The same pattern is used in EmployFio and Vat.
  Procedure p{"GET_GOODS_PRICE", "(GOODS_ID INTEGER, PRICE_TYPE_ID INTEGER, ON_DATE DATE",
              "RETURNS (PRICE NUMERIC(15,2))", ""};
  p.parameters += v == Version::V80 ? ", CURRENCY_ID INTEGER)" : ")";
  // The SQL returns exactly one row with a price that is not null: a SELECT INTO that finds
  // nothing leaves the variable as it was, so PRICE stays NULL and then becomes 0. The callers
  // rely on this and do not reset PRICE in their loops. In 8.0 a NULL currency skips the
  // conversion, and an unknown currency or a zero rate leaves the price as it is. With a rate of
  // 80, a price of 4000 comes back as 50.
  p.body =
      "AS\n" + std::string(v == Version::V80 ? "  DECLARE VARIABLE RATE NUMERIC(15,4);\n" : "") +
      "BEGIN\n"
      "  /* Действующая цена товара на дату: последняя цена вида PRICE_TYPE_ID,\n"
      "     назначенная не позже ON_DATE; нет цены -- ноль */\n"
      "  PRICE = NULL;\n"
      "  SELECT FIRST 1 P.PRICE FROM PRICES P\n"
      "  WHERE P.GOODS_ID = :GOODS_ID AND P.PRICE_TYPE_ID = :PRICE_TYPE_ID AND P.DATE_FROM <= :ON_DATE\n"
      "  ORDER BY P.DATE_FROM DESC\n"
      "  INTO :PRICE;\n"
      "  IF (PRICE IS NULL) THEN PRICE = 0;\n" +
      (v == Version::V80
           ? Mark("  IF (CURRENCY_ID IS NOT NULL) THEN\n"
                  "  BEGIN\n"
                  "    -- пересчёт по курсу валюты\n"
                  "    SELECT C.RATE FROM CURRENCIES C WHERE C.CURRENCY_ID = :CURRENCY_ID INTO :RATE;\n"
                  "    IF (RATE > 0) THEN PRICE = PRICE / RATE;\n"
                  "  END\n")
           : "") +
      "  SUSPEND;\n"
      "END";
  return p;
}

Procedure EmployFio(Version v) {
  Procedure p{"GET_EMPLOY_FIO", "(EMPID INTEGER", "RETURNS (FIO VARCHAR(160))", ""};
  p.parameters += v == Version::V80 ? ", SHORT_FORM SMALLINT)" : ")";
  // The marked 8.0 block ends in ELSE, so the old SELECT that follows it turns into the else
  // branch without being touched. Nothing may be put between the two. Any SHORT_FORM other than 1,
  // NULL included, gives the full name. COALESCE guards the middle name, since joining a NULL
  // would make the whole result NULL.
  p.body =
      "AS\n"
      "BEGIN\n"
      "  FIO = NULL;\n" +
      (v == Version::V80 ? Mark("  IF (SHORT_FORM = 1) THEN\n"
                                "    SELECT E.LAST_NAME || ' ' || LEFT(E.FIRST_NAME, 1) || '.' || "
                                "COALESCE(' ' || LEFT(E.MIDDLE_NAME, 1) || '.', '')\n"
                                "    FROM EMPLOY E WHERE E.EMPID = :EMPID INTO :FIO;\n"
                                "  ELSE\n")
                         : std::string()) +
      "  SELECT E.LAST_NAME || ' ' || E.FIRST_NAME || COALESCE(' ' || E.MIDDLE_NAME, '')\n"
      "  FROM EMPLOY E WHERE E.EMPID = :EMPID INTO :FIO;\n"
      "  SUSPEND;\n"
      "END";
  return p;
}

// Computes the tax on an amount, and in 8.0 can also extract the tax already contained in it.
Procedure Vat(Version v) {
  Procedure p{"CALC_VAT", "(AMOUNT NUMERIC(15,2), VAT_RATE NUMERIC(5,2)", "RETURNS (VAT_SUM NUMERIC(15,2))",
              ""};
  p.parameters += v == Version::V80 ? ", VAT_INCLUDED SMALLINT)" : ")";
  // As in EmployFio, the trailing ELSE captures the old assignment. For an amount of 120 and a
  // rate of 20, VAT_INCLUDED = 1 gives 120 * 20 / 120 = 20, while the old formula gives 120 * 20 /
  // 100 = 24.
  p.body =
      "AS\n"
      "BEGIN\n"
      "  /* НДС с суммы; ставка в процентах */\n" +
      (v == Version::V80 ? Mark("  IF (VAT_INCLUDED = 1) THEN\n"
                                "    VAT_SUM = AMOUNT * VAT_RATE / (100 + VAT_RATE); -- НДС в том числе\n"
                                "  ELSE\n")
                         : std::string()) +
      "  VAT_SUM = AMOUNT * VAT_RATE / 100;\n"
      "  SUSPEND;\n"
      "END";
  return p;
}

// One caller of GET_GOODS_PRICE. The strings are pasted into the SQL as they stand, so each has to
// be a valid fragment at its place in PriceUserProcedure.
struct PriceUser {
  const char* name;
  const char* caption;
  // Goes between the parentheses of the procedure header. Its name must differ from the output
  // columns and the local variable, which is why GOODS_CARD takes P_GOODS_ID: GOODS_ID is already
  // an output.
  const char* parameter;
  // Has to bring in GOODS under the alias G, because the generated SELECT reads G.GOODS_ID and
  // G.NAME.
  const char* from;
  const char* filter;
  // An SQL expression that the price is multiplied by. The literal 1 makes AMOUNT equal to PRICE
  // in plain price lists.
  const char* quantity;
  // Written into the call as a number, the second argument of GET_GOODS_PRICE.
  int priceType;
};

// The order of the rows is the order of creation in ProceduresOf7x and of the dependants in
// FirstPassChanges. Names must be unique, since ProcedureOf80 returns the first match.
const PriceUser kPriceUsers[] = {
    {"REP_PRICE_LIST", "Прайс-лист по группе товаров", "GROUP_ID INTEGER", "GOODS G",
     "G.GROUP_ID = :GROUP_ID", "1", 1},
    {"DOC_LINE_PRICES", "Цены по строкам документа", "DOC_ID INTEGER",
     "DOC_LINES L JOIN GOODS G ON G.GOODS_ID = L.GOODS_ID", "L.DOC_ID = :DOC_ID", "L.QUANTITY", 1},
    {"STOCK_VALUATION", "Оценка остатков склада", "WH_ID INTEGER",
     "STOCK S JOIN GOODS G ON G.GOODS_ID = S.GOODS_ID", "S.WH_ID = :WH_ID", "S.QUANTITY", 2},
    {"GOODS_CARD", "Карточка товара", "P_GOODS_ID INTEGER", "GOODS G", "G.GOODS_ID = :P_GOODS_ID", "1", 1},
    {"REP_STOCK_RESERVED", "Стоимость резерва на складе", "WH_ID INTEGER",
     "STOCK S JOIN GOODS G ON G.GOODS_ID = S.GOODS_ID", "S.WH_ID = :WH_ID AND S.RESERVED > 0", "S.RESERVED",
     2},
    {"PART_GOODS_PRICES", "Цены товаров, изготовленных по детали", "PARTNO INTEGER", "GOODS G",
     "G.PARTNO = :PARTNO", "1", 3},
    {"CONTRACT_SPEC_PRICES", "Спецификация договора по текущим ценам", "CONTRACT_ID INTEGER",
     "DOCUMENTS D JOIN DOC_LINES L ON L.DOC_ID = D.DOC_ID JOIN GOODS G ON G.GOODS_ID = L.GOODS_ID",
     "D.CONTRACT_ID = :CONTRACT_ID", "L.QUANTITY", 1},
    {"REP_GROUP_PRICES_OPT", "Оптовые цены группы товаров", "GROUP_ID INTEGER", "GOODS G",
     "G.GROUP_ID = :GROUP_ID AND G.IS_ACTIVE = 1", "1", 4},
};

// Fills the common template: loop over the goods selected by the row, ask GET_GOODS_PRICE for
// today's price of each, and return one line per item.
Procedure PriceUserProcedure(const PriceUser& u, Version v) {
  // The call must match the callee's parameter list in the same version. The 8.0 form passes NULL
  // as the currency, which skips the conversion and keeps the 7.x result. For price type 2 the
  // text is GET_GOODS_PRICE(:GOODS_ID, 2, CURRENT_DATE, NULL).
  const std::string call = v == Version::V80 ? "GET_GOODS_PRICE(:GOODS_ID, " + std::to_string(u.priceType) +
                                                   ", CURRENT_DATE, NULL)"
                                             : "GET_GOODS_PRICE(:GOODS_ID, " + std::to_string(u.priceType) +
                                                   ", CURRENT_DATE)";
  Procedure p{
      u.name, std::string("(") + u.parameter + ")",
      "RETURNS (GOODS_ID INTEGER, GOODS_NAME VARCHAR(150), PRICE NUMERIC(15,2), AMOUNT NUMERIC(18,2))", ""};
  // The caption lands inside an SQL block comment, so it must not contain the sequence that closes
  // one. In 8.0 a single marker stands on the line above the changed call, rather than a pair
  // around it.
  p.body = std::string(
               "AS\n"
               "  DECLARE VARIABLE QUANTITY NUMERIC(15,3);\n"
               "BEGIN\n"
               "  /* ") +
           u.caption +
           " */\n"
           "  FOR SELECT G.GOODS_ID, G.NAME, " +
           u.quantity +
           "\n"
           "      FROM " +
           u.from +
           "\n"
           "      WHERE " +
           u.filter +
           "\n"
           "      INTO :GOODS_ID, :GOODS_NAME, :QUANTITY\n"
           "  DO\n"
           "  BEGIN\n" +
           (v == Version::V80 ? std::string("    ") + kMarker + "\n" : "") + "    SELECT GP.PRICE FROM " +
           call +
           " GP INTO :PRICE;\n"
           "    AMOUNT = PRICE * QUANTITY;\n"
           "    SUSPEND;\n"
           "  END\n"
           "END";
  return p;
}

// One caller of GET_EMPLOY_FIO, again made of raw SQL fragments.
struct PersonUser {
  const char* name;
  const char* caption;
  // EMPLOY_CARD uses P_EMPID because the template already declares a local variable EMPID.
  const char* parameter;
  // Must yield these three columns in this order, as they are read into KEY_ID, INFO and EMPID by
  // position. EMPLOY_CARD therefore selects E.EMPID twice, once as the key and once as the
  // employee.
  const char* select;  // key, info text, employee
  const char* from;
  const char* filter;
};

// In WAREHOUSE_KEEPERS a NULL parameter selects all warehouses; the other filters are plain
// comparisons, so NULL selects no rows there.
const PersonUser kPersonUsers[] = {
    {"REP_DOC_AUTHORS", "Авторы документов данного вида", "DOC_TYPE_ID INTEGER",
     "D.DOC_ID, D.DOC_NO, D.EMPID", "DOCUMENTS D", "D.DOC_TYPE_ID = :DOC_TYPE_ID"},
    {"USERS_LIST", "Список пользователей", "IS_BLOCKED SMALLINT", "U.USER_ID, U.LOGIN, U.EMPID", "USERS U",
     "U.IS_BLOCKED = :IS_BLOCKED"},
    {"EMPLOY_CARD", "Карточка сотрудника", "P_EMPID INTEGER", "E.EMPID, E.TAB_NO, E.EMPID", "EMPLOY E",
     "E.EMPID = :P_EMPID"},
    {"REP_EMPLOY_BY_DEPT", "Сотрудники подразделения", "DEPT_ID INTEGER", "E.EMPID, E.TAB_NO, E.EMPID",
     "EMPLOY E", "E.DEPT_ID = :DEPT_ID"},
    {"CONTRACT_RESPONSIBLE", "Ответственные по договорам контрагента", "CP_ID INTEGER",
     "C.CONTRACT_ID, C.CONTRACT_NO, C.EMPID", "CONTRACTS C", "C.CP_ID = :CP_ID"},
    {"WAREHOUSE_KEEPERS", "Заведующие складами", "P_WH_ID INTEGER", "W.WH_ID, W.NAME, W.EMPID",
     "WAREHOUSES W", "W.WH_ID = :P_WH_ID OR :P_WH_ID IS NULL"},
};

// Generates a loop that returns one line per selected record together with the name of its
// employee.
Procedure PersonUserProcedure(const PersonUser& u, Version v) {
  Procedure p{u.name, std::string("(") + u.parameter + ")",
              "RETURNS (KEY_ID INTEGER, INFO VARCHAR(250), FIO VARCHAR(160))", ""};
  // FIO is cleared on every pass because the lookup is skipped when EMPID is NULL; without that
  // the record would show the name from the previous one. Such a record is still returned, with an
  // empty FIO. The 8.0 call passes 1 and so returns the short form where 7.x returned the full
  // name.
  p.body = std::string(
               "AS\n"
               "  DECLARE VARIABLE EMPID INTEGER;\n"
               "BEGIN\n"
               "  /* ") +
           u.caption +
           " */\n"
           "  FOR SELECT " +
           u.select +
           "\n"
           "      FROM " +
           u.from +
           "\n"
           "      WHERE " +
           u.filter +
           "\n"
           "      INTO :KEY_ID, :INFO, :EMPID\n"
           "  DO\n"
           "  BEGIN\n"
           "    FIO = NULL;\n"
           "    IF (EMPID IS NOT NULL) THEN\n" +
           (v == Version::V80 ? "      SELECT F.FIO FROM GET_EMPLOY_FIO(:EMPID, 1) F INTO :FIO; " +
                                    std::string(kMarker) + "\n"
                              : "      SELECT F.FIO FROM GET_EMPLOY_FIO(:EMPID) F INTO :FIO;\n") +
           "    SUSPEND;\n"
           "  END\n"
           "END";
  return p;
}

// One caller of CALC_VAT, shaped like PersonUser but with an amount and a rate in the select list.
struct VatUser {
  const char* name;
  const char* caption;
  const char* parameter;
  // Read by position into KEY_ID, AMOUNT and VAT_RATE. Where the source has no rate column the row
  // supplies the literal 20, and DOC_LINES_VAT falls back to 20 when the line's rate is NULL.
  const char* select;  // key, amount, rate
  const char* from;
  const char* filter;
};

const VatUser kVatUsers[] = {
    {"DOC_LINES_VAT", "НДС по строкам документа", "DOC_ID INTEGER",
     "L.LINE_ID, L.AMOUNT, COALESCE(L.VAT_RATE, 20)", "DOC_LINES L", "L.DOC_ID = :DOC_ID"},
    {"REP_VAT_BOOK", "Книга продаж за период", "DATE_FROM DATE, DATE_TO DATE", "D.DOC_ID, D.TOTAL_SUM, 20",
     "DOCUMENTS D", "D.DOC_DATE BETWEEN :DATE_FROM AND :DATE_TO"},
    {"DOC_VAT_TOTALS", "НДС документов данного вида", "DOC_TYPE_ID INTEGER", "D.DOC_ID, D.TOTAL_SUM, 20",
     "DOCUMENTS D", "D.DOC_TYPE_ID = :DOC_TYPE_ID"},
    {"CONTRACT_VAT", "НДС по договорам контрагента", "CP_ID INTEGER", "C.CONTRACT_ID, C.AMOUNT, 20",
     "CONTRACTS C", "C.CP_ID = :CP_ID"},
    {"REP_SALES_VAT", "Продажи контрагенту с НДС", "CP_ID INTEGER", "D.DOC_ID, D.TOTAL_SUM, 20",
     "DOCUMENTS D", "D.CP_ID = :CP_ID AND D.STATUS = 2"},
    {"GOODS_VAT_PRICES", "Цены товаров с выделенным НДС", "PRICE_TYPE_ID INTEGER",
     "P.PRICE_ID, P.PRICE, G.VAT_RATE", "PRICES P JOIN GOODS G ON G.GOODS_ID = P.GOODS_ID",
     "P.PRICE_TYPE_ID = :PRICE_TYPE_ID"},
};

// Generates a loop that adds the tax to every selected amount through CALC_VAT.
Procedure VatUserProcedure(const VatUser& u, Version v) {
  Procedure p{u.name, std::string("(") + u.parameter + ")",
              "RETURNS (KEY_ID INTEGER, AMOUNT NUMERIC(15,2), VAT_SUM NUMERIC(15,2))", ""};
  // The 8.0 call passes 1, so the amount is taken to contain the tax already. The same record
  // therefore gives another figure in each version: an amount of 120 at 20 percent yields 24 in
  // 7.x and 20 in 8.0. VAT_SUM needs no reset, as CALC_VAT returns a row on every call.
  p.body = std::string(
               "AS\n"
               "  DECLARE VARIABLE VAT_RATE NUMERIC(5,2);\n"
               "BEGIN\n"
               "  /* ") +
           u.caption +
           " */\n"
           "  FOR SELECT " +
           u.select +
           "\n"
           "      FROM " +
           u.from +
           "\n"
           "      WHERE " +
           u.filter +
           "\n"
           "      INTO :KEY_ID, :AMOUNT, :VAT_RATE\n"
           "  DO\n"
           "  BEGIN\n" +
           (v == Version::V80
                ? "    SELECT V.VAT_SUM FROM CALC_VAT(:AMOUNT, :VAT_RATE, 1) V INTO :VAT_SUM; " +
                      std::string(kMarker) + "\n"
                : "    SELECT V.VAT_SUM FROM CALC_VAT(:AMOUNT, :VAT_RATE) V INTO :VAT_SUM;\n") +
           "    SUSPEND;\n"
           "  END\n"
           "END";
  return p;
}

// ---- the application's insert and delete procedures ----

const char* const kEditedTables[] = {"COUNTERPARTIES", "CONTRACTS",  "GOODS",       "PRICES", "DOCUMENTS",
                                     "DOC_LINES",      "USERS",      "USER_RIGHTS", "STOCK",  "CP_ACCOUNTS",
                                     "BANKS",          "WAREHOUSES", "EMPLOY",      "PARTS",  "SECTIONS",
                                     "CLASSES",        "MATERIALS",  "CITIES"};

// Reduces a column type to what a procedure parameter needs by cutting at the default or the NOT
// NULL clause. "INTEGER DEFAULT 0 NOT NULL" becomes "INTEGER". Both tails are tried, so the order
// of the clauses does not matter.
std::string BaseType(const std::string& type) {
  std::string base = type;
  for (const char* tail : {" DEFAULT", " NOT NULL"}) {
    const auto at = base.find(tail);
    if (at != std::string::npos) base.erase(at);
  }
  return base;
}

// Derives the insert procedure from the table's schema. Neither the parameters nor the RETURNS
// clause depend on the version, which is what lets ChangedProcedures list these as altered with
// the signature kept.
Procedure InsertProcedure(const Table& table, Version v) {
  // The key is an output and not a parameter: the procedure draws it from the table's generator
  // and hands it back. There is no SUSPEND, so the procedure is run with EXECUTE PROCEDURE and not
  // selected from.
  Procedure p{table.name + "_INS", "(", "RETURNS (" + table.Key().name + " INTEGER)", ""};
  std::string names = table.Key().name;
  std::string values = ":" + table.Key().name;
  bool trimmed = false;
  // Starts at 1 because the key was put at the head of both lists above. This needs the key to be
  // the first column of the table. Names and values grow in step, so they stay matched by
  // position.
  for (std::size_t i = 1; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    p.parameters += (i > 1 ? ", " : "") + c.name + " " + BaseType(c.type);
    names += ", " + c.name;
    // 8.0 stores the first text column without surrounding blanks.
    if (v == Version::V80 && !trimmed && c.type.rfind("VARCHAR", 0) == 0) {
      // Only the first VARCHAR column gets this, and the flag stops later ones. The markers sit on
      // both sides within the line, so :NAME turns into TRIM(:NAME) between two markers. TRIM of a
      // NULL is NULL, so optional columns stay empty.
      values += ", " + std::string(kMarker) + "TRIM(:" + c.name + ")" + kMarker;
      trimmed = true;
    } else {
      values += ", :" + c.name;
    }
  }
  p.parameters += ")";
  p.body =
      "AS\n"
      "BEGIN\n" +
      std::string(v == Version::V80 ? "  -- ключ всегда из генератора\n" : "") + "  " + table.Key().name +
      " = GEN_ID(" + table.generator +
      ", 1);\n"
      "  INSERT INTO " +
      table.name + " (" + names +
      ")\n"
      "  VALUES (" +
      values +
      ");\n"
      "END";
  return p;
}

Procedure DeleteProcedure(const Table& table) {
  return {table.name + "_DEL", "(" + table.Key().name + " INTEGER)", "",
          "AS\n"
          "BEGIN\n"
          "  DELETE FROM " +
              table.name + " WHERE " + table.Key().name + " = :" + table.Key().name +
              ";\n"
              "END"};
}

// ---- the large document analysis report ----

// One section of the report, inside the loop over the document groups. Most
// sections classify the group at hand; every tenth one totals the lines of
// its documents with a query of its own (Firebird allows 256 contexts in one
// procedure, so not every section can query).
std::string AnalysisSection(int n, bool added) {
  // Type and status follow from the number, so the text is the same on each run. Section 7 gets
  // type 2 and status 3, section 10 type 5 and status 2. The pair repeats every 12 sections, so
  // with MODE = 0 one group can appear under several sections.
  const int docType = n % 6 + 1;
  const int status = n % 4;
  const std::string number = std::to_string(n);
  std::string s;
  if (added) s += std::string("    ") + kMarker + "\n";
  s += "    /* Раздел " + number + ": документы вида " + std::to_string(docType) + ", состояние " +
       std::to_string(status) + (n % 10 == 0 ? "; суммы по строкам" : "; суммы по документам") + " */\n";
  // A group whose type and status do not match falls through all the sections. A NULL MODE makes
  // the condition unknown, so no section is returned.
  s += "    IF ((MODE = 0 OR MODE = " + number + ") AND GROUP_TYPE = " + std::to_string(docType) +
       " AND GROUP_STATUS = " + std::to_string(status) + ") THEN\n";
  s += "    BEGIN\n";
  s += "      SECTION_NO = " + number + ";\n";
  s += "      CAPTION = 'Раздел " + number + ". Вид " + std::to_string(docType) + ", состояние " +
       std::to_string(status) + "';\n";
  // The inner join counts only documents that have lines, so DOC_COUNT can be lower here than in
  // the sections that reuse GROUP_COUNT. The query repeats the period of the outer loop to cover
  // the same documents.
  if (n % 10 == 0) {
    s += "      SELECT COUNT(DISTINCT D.DOC_ID), COALESCE(SUM(L.AMOUNT), 0)\n"
         "      FROM DOCUMENTS D JOIN DOC_LINES L ON L.DOC_ID = D.DOC_ID\n"
         "      WHERE D.DOC_TYPE_ID = :GROUP_TYPE AND D.STATUS = :GROUP_STATUS\n"
         "        AND D.DOC_DATE BETWEEN :DATE_FROM AND :DATE_TO\n"
         "      INTO :DOC_COUNT, :TOTAL;\n"
         "      SUSPEND; -- итог раздела по строкам\n";
  } else {
    s += "      DOC_COUNT = GROUP_COUNT;\n";
    // Sections divisible by 3 show the total without tax. Those also divisible by 10, such as 30,
    // take the query branch instead and never get here.
    s += "      TOTAL = GROUP_TOTAL" + std::string(n % 3 == 0 ? " - GROUP_VAT" : "") + ";\n";
    s += "      SUSPEND;\n";
  }
  s += "    END\n";
  if (added) s += std::string("    ") + kMarker + "\n";
  return s;
}

// Builds the deliberately long report: a loop over documents grouped by type and status, with all
// sections one after another inside it. NULL dates are replaced first, since BETWEEN with a NULL
// bound would match nothing.
Procedure DocumentAnalysis(Version v) {
  Procedure p{"REP_DOC_ANALYSIS", "(MODE INTEGER, DATE_FROM DATE, DATE_TO DATE)",
              "RETURNS (SECTION_NO INTEGER, CAPTION VARCHAR(200), DOC_COUNT INTEGER, TOTAL NUMERIC(18,2))",
              ""};
  std::string body =
      "AS\n"
      "  DECLARE VARIABLE GROUP_TYPE INTEGER;\n"
      "  DECLARE VARIABLE GROUP_STATUS INTEGER;\n"
      "  DECLARE VARIABLE GROUP_COUNT INTEGER;\n"
      "  DECLARE VARIABLE GROUP_TOTAL NUMERIC(18,2);\n"
      "  DECLARE VARIABLE GROUP_VAT NUMERIC(18,2);\n"
      "BEGIN\n"
      "  /* Анализ документов за период по видам и состояниям.\n"
      "     MODE = 0 -- все разделы; иначе только раздел с этим номером.\n"
      "     Состояния: 0 - черновик; 1 - на согласовании; 2 - проведён; 3 - отменён */\n"
      "  IF (DATE_FROM IS NULL) THEN DATE_FROM = DATE '2000-01-01';\n"
      "  IF (DATE_TO IS NULL) THEN DATE_TO = CURRENT_DATE;\n"
      "  FOR SELECT D.DOC_TYPE_ID, D.STATUS, COUNT(*), COALESCE(SUM(D.TOTAL_SUM), 0), "
      "COALESCE(SUM(D.VAT_SUM), 0)\n"
      "      FROM DOCUMENTS D\n"
      "      WHERE D.DOC_DATE BETWEEN :DATE_FROM AND :DATE_TO\n"
      "      GROUP BY D.DOC_TYPE_ID, D.STATUS\n"
      "      INTO :GROUP_TYPE, :GROUP_STATUS, :GROUP_COUNT, :GROUP_TOTAL, :GROUP_VAT\n"
      "  DO\n"
      "  BEGIN\n";
  // The 8.0 report has more sections; the statement, with CR LF line ends,
  // stays below the 64 KB that Firebird 3 accepts for one statement.
  const int sections7 = 100;
  const std::size_t limit = 60000;
  const std::string ending = "  END\nEND";
  // Both versions share these sections unmarked, so the 8.0 text differs from the 7.x one only by
  // what is appended after them.
  for (int n = 1; n <= sections7; ++n) body += AnalysisSection(n, false);
  if (v == Version::V80) {
    // Has no upper bound in the header; the size check is the only way out. It is reached because
    // every section adds text to the body.
    for (int n = sections7 + 1;; ++n) {
      const std::string next = AnalysisSection(n, true);
      // Measures the complete statement, with ALTER, the header, the closing lines and the ^
      // terminator. The size is taken in Windows-1251, where a Cyrillic letter is one byte; in
      // UTF-8 it is two, and the loop would stop much earlier.
      const std::size_t size =
          Utf8ToCp1251("ALTER " + p.Header() + "\n" + body + next + ending + "^").size();
      // Checked before appending, so the section that would go over the limit is dropped whole and
      // the body never ends in a partial one.
      if (size > limit) break;
      body += next;
    }
  }
  p.body = body + ending;
  return p;
}

// ---- small procedures ----

Procedure NamedException() {
  return {"NAMED_EXCEPTION", "(MSG VARCHAR(1000))", "",
          "AS\n"
          "BEGIN\n"
          "  /* Ошибка с произвольным текстом для клиентской программы и скриптов */\n"
          "  EXCEPTION E_NAMED_EXCEPTION :MSG;\n"
          "END"};
}

// Belongs to the 7.x set and is named in DroppedProcedures; the two names must stay equal.
Procedure OldStockReport() {
  return {"OLD_REP_STOCK", "(WH_ID INTEGER)", "RETURNS (GOODS_ID INTEGER, QUANTITY NUMERIC(15,3))",
          "AS\n"
          "BEGIN\n"
          "  FOR SELECT S.GOODS_ID, S.QUANTITY FROM STOCK S WHERE S.WH_ID = :WH_ID INTO :GOODS_ID, "
          ":QUANTITY DO\n"
          "    SUSPEND;\n"
          "END"};
}

// The other dropped procedure. It has no parameters, so Header leaves the parentheses out.
Procedure OldEmployList() {
  return {
      "OLD_EMPLOY_LIST", "", "RETURNS (EMPID INTEGER, LAST_NAME VARCHAR(50))",
      "AS\n"
      "BEGIN\n"
      "  FOR SELECT E.EMPID, E.LAST_NAME FROM EMPLOY E ORDER BY E.LAST_NAME INTO :EMPID, :LAST_NAME DO\n"
      "    SUSPEND;\n"
      "END"};
}

// ---- the procedures new in 8.0 ----

Procedure NewProcedure(const std::string& name) {
  // An unknown code still gives one row, with both values NULL.
  if (name == "GET_PARAM_VALUE")
    return {name, "(CODE VARCHAR(30))", "RETURNS (STR_VALUE VARCHAR(250), NUM_VALUE NUMERIC(15,4))",
            "AS\n"
            "BEGIN\n"
            "  SELECT P.STR_VALUE, P.NUM_VALUE FROM PARAM_DATA P WHERE P.CODE = :CODE INTO :STR_VALUE, "
            ":NUM_VALUE;\n"
            "  SUSPEND;\n"
            "END"};
  // Calls GET_EMPLOY_FIO with two arguments, so it can be created only after that procedure has
  // its 8.0 parameters. The 0 asks for the full name. An empty pattern matches every employee who
  // has a last name.
  if (name == "EMPLOY_SEARCH")
    return {name, "(PATTERN VARCHAR(50))", "RETURNS (EMPID INTEGER, FIO VARCHAR(160))",
            "AS\n"
            "BEGIN\n"
            "  /* Поиск по началу фамилии без учёта регистра */\n"
            "  FOR SELECT E.EMPID FROM EMPLOY E\n"
            "      WHERE UPPER(E.LAST_NAME) STARTING WITH UPPER(:PATTERN)\n"
            "      ORDER BY E.LAST_NAME\n"
            "      INTO :EMPID\n"
            "  DO\n"
            "  BEGIN\n"
            "    SELECT F.FIO FROM GET_EMPLOY_FIO(:EMPID, 0) F INTO :FIO;\n"
            "    SUSPEND;\n"
            "  END\n"
            "END"};
  if (name == "GET_PART_STANDARD_SIZES")
    return {name, "(PARTNO INTEGER)",
            "RETURNS (SS_ID INTEGER, SIZE_NAME VARCHAR(50), LENGTH_MM NUMERIC(15,3), WIDTH_MM "
            "NUMERIC(15,3), MASS_KG NUMERIC(15,3))",
            "AS\n"
            "BEGIN\n"
            "  FOR SELECT S.SS_ID, S.SIZE_NAME, S.LENGTH_MM, S.WIDTH_MM, S.MASS_KG\n"
            "      FROM STANDARD_SIZES S WHERE S.PARTNO = :PARTNO ORDER BY S.SIZE_NAME\n"
            "      INTO :SS_ID, :SIZE_NAME, :LENGTH_MM, :WIDTH_MM, :MASS_KG\n"
            "  DO\n"
            "    SUSPEND;\n"
            "END"};
  // An aggregate without GROUP BY gives one row even for a part with no records: the turns are
  // then 0, the speed and tension NULL.
  if (name == "REP_REELING_SUMMARY")
    return {name, "(PARTNO INTEGER)",
            "RETURNS (TURNS_TOTAL INTEGER, MAX_SPEED INTEGER, AVG_TENSION NUMERIC(15,3))",
            "AS\n"
            "BEGIN\n"
            "  SELECT COALESCE(SUM(R.TURNS), 0), MAX(R.SPEED), AVG(R.TENSION)\n"
            "  FROM REELING_PARAMS R WHERE R.PARTNO = :PARTNO\n"
            "  INTO :TURNS_TOTAL, :MAX_SPEED, :AVG_TENSION;\n"
            "  SUSPEND;\n"
            "END"};
  // Subtracts the documents with status 2 from the contract amount. An amount of 1000 with 300
  // shipped leaves 700. A missing or NULL amount counts as 0 in the balance, though
  // CONTRACT_AMOUNT itself stays NULL.
  if (name == "CONTRACT_BALANCE")
    return {name, "(CONTRACT_ID INTEGER)",
            "RETURNS (CONTRACT_AMOUNT NUMERIC(15,2), SHIPPED NUMERIC(18,2), BALANCE NUMERIC(18,2))",
            "AS\n"
            "BEGIN\n"
            "  SELECT C.AMOUNT FROM CONTRACTS C WHERE C.CONTRACT_ID = :CONTRACT_ID INTO :CONTRACT_AMOUNT;\n"
            "  -- отгружено: проведённые документы по договору\n"
            "  SELECT COALESCE(SUM(D.TOTAL_SUM), 0) FROM DOCUMENTS D\n"
            "  WHERE D.CONTRACT_ID = :CONTRACT_ID AND D.STATUS = 2\n"
            "  INTO :SHIPPED;\n"
            "  BALANCE = COALESCE(CONTRACT_AMOUNT, 0) - SHIPPED;\n"
            "  SUSPEND;\n"
            "END"};
  // Classes already present in the target are skipped, so a repeated run does not copy them twice.
  // It reads and inserts into one table, hence the SELECT, INSERT grant in UpdateGrants. The count
  // is returned without SUSPEND.
  if (name == "COPY_SECTION_CLASSES")
    return {name, "(SOURCE_ID INTEGER, TARGET_ID INTEGER)", "RETURNS (COPIED INTEGER)",
            "AS\n"
            "  DECLARE VARIABLE CLASS_ID INTEGER;\n"
            "  DECLARE VARIABLE SORT_ORDER INTEGER;\n"
            "BEGIN\n"
            "  /* Классы раздела SOURCE_ID, которых ещё нет в разделе TARGET_ID */\n"
            "  COPIED = 0;\n"
            "  FOR SELECT S.CLASS_ID, S.SORT_ORDER FROM SECTION_CLASS S\n"
            "      WHERE S.SECTION_ID = :SOURCE_ID\n"
            "        AND NOT EXISTS (SELECT 1 FROM SECTION_CLASS T\n"
            "                        WHERE T.SECTION_ID = :TARGET_ID AND T.CLASS_ID = S.CLASS_ID)\n"
            "      INTO :CLASS_ID, :SORT_ORDER\n"
            "  DO\n"
            "  BEGIN\n"
            "    INSERT INTO SECTION_CLASS (SC_ID, SECTION_ID, CLASS_ID, SORT_ORDER)\n"
            "    VALUES (GEN_ID(SECTION_CLASS_GEN, 1), :TARGET_ID, :CLASS_ID, :SORT_ORDER);\n"
            "    COPIED = COPIED + 1;\n"
            "  END\n"
            "END"};
  throw std::logic_error("unknown new procedure " + name);
}

}  // namespace

// Starts at the word PROCEDURE, so the caller can put CREATE or ALTER in front, as
// DocumentAnalysis does when it measures the statement. Empty parts are left out with their
// separators.
std::string Procedure::Header() const {
  std::string h = "PROCEDURE " + name;
  if (!parameters.empty()) h += " " + parameters;
  if (!returns.empty()) h += "\n" + returns;
  return h;
}

std::string Procedure::Definition() const { return Header() + "\n" + body; }

// Keeps the full signature but refers to no table or other procedure, so a procedure in this state
// does not depend on any through its body.
std::string Procedure::EmptyDefinition() const { return Header() + "\nAS\nBEGIN\n  EXIT;\nEND"; }

// The three shared procedures come before the tables of their callers, because Firebird resolves a
// called procedure when the caller is created. Keep any new callee ahead of its callers.
std::vector<Procedure> ProceduresOf7x() {
  std::vector<Procedure> all{NamedException(),        OldStockReport(),       OldEmployList(),
                             GoodsPrice(Version::V7), EmployFio(Version::V7), Vat(Version::V7)};
  for (const auto& u : kPriceUsers) all.push_back(PriceUserProcedure(u, Version::V7));
  for (const auto& u : kPersonUsers) all.push_back(PersonUserProcedure(u, Version::V7));
  for (const auto& u : kVatUsers) all.push_back(VatUserProcedure(u, Version::V7));
  for (const char* table : kEditedTables) all.push_back(InsertProcedure(TableNamed(table), Version::V7));
  for (const char* table : kEditedTables) all.push_back(DeleteProcedure(TableNamed(table)));
  all.push_back(DocumentAnalysis(Version::V7));
  return all;
}

// Looks in the groups that differ in 8.0 first and falls back to the 7.x text for the rest, such
// as the _DEL procedures. A procedure that changes in 8.0 must be caught above that fallback, or
// its old text would be returned.
Procedure ProcedureOf80(const std::string& name) {
  if (name == "GET_GOODS_PRICE") return GoodsPrice(Version::V80);
  if (name == "GET_EMPLOY_FIO") return EmployFio(Version::V80);
  if (name == "CALC_VAT") return Vat(Version::V80);
  if (name == "REP_DOC_ANALYSIS") return DocumentAnalysis(Version::V80);
  for (const auto& u : kPriceUsers)
    if (name == u.name) return PriceUserProcedure(u, Version::V80);
  for (const auto& u : kPersonUsers)
    if (name == u.name) return PersonUserProcedure(u, Version::V80);
  for (const auto& u : kVatUsers)
    if (name == u.name) return VatUserProcedure(u, Version::V80);
  for (const char* table : kEditedTables)
    if (name == std::string(table) + "_INS") return InsertProcedure(TableNamed(table), Version::V80);
  for (const auto& added : NewProcedures())
    if (name == added) return NewProcedure(name);
  // Builds the whole 7.x set, the long report included, for one lookup.
  for (const auto& p : ProceduresOf7x())
    if (p.name == name) return p;
  throw std::logic_error("no procedure " + name + " in 8.0");
}

std::vector<std::string> DroppedProcedures() { return {"OLD_REP_STOCK", "OLD_EMPLOY_LIST"}; }

// Takes the dependants from the row tables, so each caller that passes the changed arguments is
// listed without a second list to maintain. EMPLOY_SEARCH is absent because it is new and has no
// old call to replace.
std::vector<SignatureChange> FirstPassChanges() {
  SignatureChange price{"GET_GOODS_PRICE", {}};
  for (const auto& u : kPriceUsers) price.dependants.push_back(u.name);
  SignatureChange fio{"GET_EMPLOY_FIO", {}};
  for (const auto& u : kPersonUsers) fio.dependants.push_back(u.name);
  return {price, fio};
}

std::vector<SignatureChange> SecondPassChanges() {
  SignatureChange vat{"CALC_VAT", {}};
  for (const auto& u : kVatUsers) vat.dependants.push_back(u.name);
  return {vat};
}

std::vector<std::string> ChangedProcedures() {
  std::vector<std::string> names;
  for (const char* table : kEditedTables) names.push_back(std::string(table) + "_INS");
  // Places the report in the middle of the insert procedures, after USERS_INS and before
  // USER_RIGHTS_INS. The offset needs at least seven entries in kEditedTables, and reordering that
  // table moves the report's neighbours.
  names.insert(names.begin() + 7, "REP_DOC_ANALYSIS");
  return names;
}

std::vector<std::string> NewProcedures() {
  return {"GET_PARAM_VALUE",     "EMPLOY_SEARCH",    "GET_PART_STANDARD_SIZES",
          "REP_REELING_SUMMARY", "CONTRACT_BALANCE", "COPY_SECTION_CLASSES"};
}

// Gives the text of the description only, without SQL quoting. The one for REP_REELING_SUMMARY
// spans several lines and contains single quotes, which must be doubled when it is put into an SQL
// literal.
std::string NewProcedureDescription(const std::string& name) {
  if (name == "GET_PARAM_VALUE") return "Значение параметра системы по его коду";
  if (name == "EMPLOY_SEARCH") return "Поиск сотрудников по началу фамилии";
  if (name == "GET_PART_STANDARD_SIZES") return "Типоразмеры детали";
  if (name == "REP_REELING_SUMMARY")
    return "Сводка параметров намотки по детали.\n"
           "Входной параметр:\n"
           "  PARTNO - номер детали (катушки, обмотки).\n"
           "Выходные параметры:\n"
           "  TURNS_TOTAL - общее число витков по всем слоям;\n"
           "  MAX_SPEED - наибольшая скорость намотки, об/мин;\n"
           "  AVG_TENSION - среднее натяжение провода, Н.\n"
           "Используется в отчёте \"Технологическая карта намотки\"\n"
           "и в форме 'Параметры намотки' клиентской программы.";
  if (name == "CONTRACT_BALANCE") return "Остаток по договору: сумма договора минус проведённые отгрузки";
  if (name == "COPY_SECTION_CLASSES") return "Копирование классов изделий из одного раздела в другой";
  throw std::logic_error("unknown new procedure " + name);
}

std::vector<std::string> ApplicationRoles() { return {"ADMN", "CHIEF_MANAGER", "MANAGER"}; }

// The order is fixed: callers on the changed procedures, then rights on tables, then the roles.
// With the present tables this makes 20 + 11 + 8 + 18 = 57 statements. The procedures named must
// exist by the time the statements run.
std::vector<std::string> UpdateGrants() {
  std::vector<std::string> grants;
  // Covers both passes, so a new row in a caller table gets its EXECUTE right here without further
  // edits.
  for (const auto& pass : {FirstPassChanges(), SecondPassChanges()})
    for (const auto& change : pass)
      for (const auto& dependant : change.dependants)
        grants.push_back("GRANT EXECUTE ON PROCEDURE " + change.target + " TO PROCEDURE " + dependant);
  for (const char* g : {"GRANT SELECT ON PRICES TO PROCEDURE GET_GOODS_PRICE",
                        "GRANT SELECT ON CURRENCIES TO PROCEDURE GET_GOODS_PRICE",
                        "GRANT SELECT ON EMPLOY TO PROCEDURE GET_EMPLOY_FIO",
                        "GRANT SELECT ON PARAM_DATA TO PROCEDURE GET_PARAM_VALUE",
                        "GRANT SELECT ON EMPLOY TO PROCEDURE EMPLOY_SEARCH",
                        "GRANT EXECUTE ON PROCEDURE GET_EMPLOY_FIO TO PROCEDURE EMPLOY_SEARCH",
                        "GRANT SELECT ON STANDARD_SIZES TO PROCEDURE GET_PART_STANDARD_SIZES",
                        "GRANT SELECT ON REELING_PARAMS TO PROCEDURE REP_REELING_SUMMARY",
                        "GRANT SELECT ON CONTRACTS TO PROCEDURE CONTRACT_BALANCE",
                        "GRANT SELECT ON DOCUMENTS TO PROCEDURE CONTRACT_BALANCE",
                        "GRANT SELECT, INSERT ON SECTION_CLASS TO PROCEDURE COPY_SECTION_CLASSES"})
    grants.push_back(g);
  // This list is kept by hand, apart from kEditedTables. A name must be the table's own, as the
  // procedure name is formed from it with _INS.
  for (const char* table :
       {"COUNTERPARTIES", "CONTRACTS", "GOODS", "PRICES", "DOCUMENTS", "DOC_LINES", "USERS", "STOCK"})
    grants.push_back(std::string("GRANT INSERT ON ") + table + " TO PROCEDURE " + table + "_INS");
  // Every role gets every new procedure, 6 procedures by 3 roles.
  for (const auto& procedure : NewProcedures())
    for (const auto& role : ApplicationRoles())
      grants.push_back("GRANT EXECUTE ON PROCEDURE " + procedure + " TO " + role);
  return grants;
}

}  // namespace sample
