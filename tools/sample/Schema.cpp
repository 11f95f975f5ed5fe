/*
 * Describes the 7.x sample database as data and derives the names of its constraints and indexes
 * from that description. Small helpers turn a short call into a Column, BuildTables lists the
 * tables with them in creation order, and VelmoraTables builds that list once and hands out the
 * same vector afterwards. Lookups by name return references into it. The naming functions cut
 * table and column names so that a result fits in 31 bytes, and AllIndexNames runs them over the
 * whole list, failing on a name that is too long or occurs twice.
 */
#include "tools/sample/Schema.h"

#include <algorithm>
#include <stdexcept>

namespace sample {
namespace {

// Not marked as indexed, because the primary key constraint already brings an index, which
// AllIndexNames lists under PrimaryKeyName.
Column Key(const std::string& name) { return {name, "INTEGER NOT NULL", Fill::Key, "", false, 0, 0}; }

// With required = false only the NOT NULL goes, so the row may leave the reference null. The
// indexed flag stays false because the foreign key has its own index; setting it would add a
// second one on the same column.
Column Ref(const std::string& name, const std::string& table, bool required = true) {
  return {name, required ? "INTEGER NOT NULL" : "INTEGER", Fill::Ref, table, false, 0, 0};
}

// Nullable without a choice: the first row of a table has no earlier row to point to. The caller
// passes the name of the table that holds the column, so the foreign key refers back to its own
// table.
Column Parent(const std::string& name, const std::string& table) {
  return {name, "INTEGER", Fill::Parent, table, false, 0, 0};
}

// The two flags are both bool, so swapping them still compiles: indexed comes first, required
// second. A call ending in "false, true" gives a NOT NULL column without an index of its own,
// which suits a CODE column that a unique constraint covers.
Column Text(const std::string& name, int length, Fill fill, bool indexed = false, bool required = false) {
  std::string type = "VARCHAR(" + std::to_string(length) + ")";
  if (required) type += " NOT NULL";
  return {name, type, fill, "", indexed, 0, 0};
}

// The type comes after indexed, so a SMALLINT column has to spell out the flag as well.
// Whole("STATUS", 0, 3, "SMALLINT") would compile, but the literal would convert to true for
// indexed and the type would stay INTEGER.
Column Whole(const std::string& name, long long low, long long high, bool indexed = false,
             const std::string& type = "INTEGER") {
  return {name, type, Fill::Integer, "", indexed, low, high};
}

// The type is passed through as it is, so NOT NULL and DEFAULT belong inside that string. The
// bounds are whole units whatever the scale: 10 and 50000 for a NUMERIC(15,2) price mean 10 to
// 50000, not hundredths.
Column Decimal(const std::string& name, const std::string& type, Fill fill, long long low, long long high,
               bool indexed = false) {
  return {name, type, fill, "", indexed, low, high};
}

// Has no bounds to pass, so low and high stay 0 and do not describe a range of days.
Column Day(const std::string& name, bool indexed = false) {
  return {name, "DATE", Fill::Date, "", indexed, 0, 0};
}

Column Moment(const std::string& name, bool indexed = false) {
  return {name, "TIMESTAMP", Fill::Timestamp, "", indexed, 0, 0};
}

// NOT NULL together with DEFAULT 1 means that an INSERT which leaves the column out stores 1.
Column Flag(const std::string& name, bool indexed = false) {
  return {name, "SMALLINT DEFAULT 1 NOT NULL", Fill::Flag, "", indexed, 0, 0};
}

// The many small reference books of the application share one shape.
Table ReferenceBook(const std::string& name, const std::string& description, int rows) {
  // The key is named after the table, cut to 24 bytes so that with "_ID" it has at most 27 and
  // stays below the 31-byte limit. COLORS gives COLORS_ID. The generator is left empty and keys
  // start at 1. CODE has no index of its own because the unique constraint supplies one.
  return {name,
          description,
          {Key(name.substr(0, std::min<std::size_t>(name.size(), 24)) + "_ID"),
           Text("CODE", 20, Fill::Number, false, true), Text("NAME", 100, Fill::Note, true, true),
           Whole("SORT_ORDER", 1, 100, true), Flag("IS_ACTIVE", true), Text("NOTE", 250, Fill::Note)},
          "",
          1,
          rows,
          {"CODE"},
          {}};
}

// The order of the push_back calls is the creation order, so a new table must come after the
// tables its Ref columns name. The initialisers are positional: name, description, columns,
// generator, first key, row count, unique columns, descending index columns. The key column must
// stay first in its list, since Table::Key() returns the front one.
std::vector<Table> BuildTables() {
  std::vector<Table> t;
  // First key 1 with 40 rows gives the keys 1 to 40; the other entries read the same way.
  t.push_back(
      {"CITIES",
       "Населённые пункты",
       {Key("CITY_ID"), Text("NAME", 100, Fill::City, true, true), Text("REGION", 100, Fill::City, true)},
       "GEN_CITIES_ID",
       1,
       40,
       {},
       {}});
  t.push_back(
      {"CURRENCIES",
       "Валюты",
       {Key("CURRENCY_ID"), Text("CODE", 3, Fill::Number, false, true), Text("NAME", 50, Fill::Note),
        Decimal("RATE", "NUMERIC(15,4) DEFAULT 1 NOT NULL", Fill::Measure, 1, 100)},
       "GEN_CURRENCIES_ID",
       1,
       3,
       {"CODE"},
       {}});
  t.push_back({"UNITS",
               "Единицы измерения",
               {Key("UNIT_ID"), Text("NAME", 50, Fill::Note, false, true),
                Text("SHORT_NAME", 10, Fill::Number), Text("OKEI_CODE", 3, Fill::Number, true)},
               "GEN_UNITS_ID",
               1,
               8,
               {"SHORT_NAME"},
               {}});
  t.push_back({"POSTS",
               "Должности",
               {Key("POST_ID"), Text("NAME", 100, Fill::Post, true, true)},
               "GEN_POSTS_ID",
               1,
               30,
               {},
               {}});
  // PARENT_ID refers to DEPARTMENTS itself, which is the one kind of reference that does not need
  // an earlier entry in this list.
  t.push_back({"DEPARTMENTS",
               "Подразделения",
               {Key("DEPT_ID"), Text("NAME", 100, Fill::Department, true, true),
                Parent("PARENT_ID", "DEPARTMENTS")},
               "GEN_DEPARTMENTS_ID",
               1,
               25,
               {},
               {}});
  t.push_back({"MATERIALS",
               "Материалы",
               {Key("MATERIAL_ID"), Text("NAME", 100, Fill::Material, true, true),
                Decimal("DENSITY", "NUMERIC(15,3)", Fill::Measure, 1, 20)},
               "GEN_MATERIALS_ID",
               1,
               12,
               {},
               {}});

  // No Ref column in this list names one of these books, so they could stand anywhere among the
  // tables. Their order among themselves still matters, because the row counts below are dealt out
  // by position.
  const std::pair<const char*, const char*> books[] = {{"COUNTRIES", "Страны"},
                                                       {"REGIONS", "Регионы"},
                                                       {"PAYMENT_TYPES", "Виды оплаты"},
                                                       {"DELIVERY_TYPES", "Способы доставки"},
                                                       {"VAT_RATES", "Ставки НДС"},
                                                       {"PACKAGINGS", "Виды упаковки"},
                                                       {"COLORS", "Цвета покрытий"},
                                                       {"DOC_STATUSES", "Состояния документов"},
                                                       {"CONTRACT_TYPES", "Виды договоров"},
                                                       {"CP_CATEGORIES", "Категории контрагентов"},
                                                       {"DISCOUNT_TYPES", "Виды скидок"},
                                                       {"TRANSPORT_TYPES", "Виды транспорта"},
                                                       {"QUALITY_GRADES", "Сорта продукции"},
                                                       {"DEFECT_TYPES", "Виды брака"},
                                                       {"OPERATION_TYPES", "Технологические операции"},
                                                       {"WORK_SHIFTS", "Рабочие смены"},
                                                       {"TOOL_TYPES", "Виды инструмента"},
                                                       {"MACHINE_TYPES", "Типы оборудования"},
                                                       {"MACHINES", "Оборудование"},
                                                       {"PROJECTS", "Проекты"},
                                                       {"COST_ITEMS", "Статьи затрат"},
                                                       {"BUDGET_ITEMS", "Статьи бюджета"},
                                                       {"TAX_TYPES", "Виды налогов"},
                                                       {"CERTIFICATE_TYPES", "Виды сертификатов"},
                                                       {"STORAGE_CONDITIONS", "Условия хранения"},
                                                       {"RETURN_REASONS", "Причины возврата"},
                                                       {"PRIORITIES", "Приоритеты"},
                                                       {"EVENT_TYPES", "Виды событий"},
                                                       {"ACCOUNT_TYPES", "Виды счетов"},
                                                       {"PRICE_GROUPS", "Ценовые группы"}};
  int rows = 8;
  for (const auto& [name, description] : books) {
    t.push_back(ReferenceBook(name, description, rows));
    // Varies the row counts without randomness. From 8 it runs 15, 22, 29, then 29 % 23 + 7 = 13,
    // 20, 27, 11 and so on. The results stay within 7 to 29, and each of these 23 values appears
    // once before 8 returns at the 24th book. Inserting or moving a book therefore changes the
    // size of the books after it.
    rows = rows % 23 + 7;
  }

  // The keys start at 1001, so the 120 rows take 1001 to 1120.
  t.push_back({"SECTIONS",
               "Разделы номенклатуры",
               {Key("SECTION_ID"), Text("NAME", 100, Fill::Section, true, true),
                Text("SHORT_NAME", 30, Fill::Article), Whole("SORT_ORDER", 1, 500, true),
                Flag("IS_ACTIVE", true), Text("NOTE", 250, Fill::Note)},
               "SECTIONS_GEN",
               1001,
               120,
               {},
               {}});
  t.push_back({"CLASSES",
               "Классификатор изделий",
               {Key("CLASS_ID"), Text("CODE", 20, Fill::Number, false, true),
                Text("NAME", 100, Fill::ClassName, true, true), Parent("PARENT_ID", "CLASSES"),
                Text("DESCRIPTION", 250, Fill::Note)},
               "CLASSES_GEN",
               1001,
               100,
               {"CODE"},
               {}});
  // Joins sections to classes, so it has to follow both. The unique list is empty: the schema
  // itself lets two rows hold the same pair of section and class.
  t.push_back({"SECTION_CLASS",
               "Классы изделий в разделах",
               {Key("SC_ID"), Ref("SECTION_ID", "SECTIONS"), Ref("CLASS_ID", "CLASSES"),
                Whole("SORT_ORDER", 1, 99, true)},
               "SECTION_CLASS_GEN",
               1001,
               400,
               {},
               {}});
  t.push_back(
      {"LOGIC_CONDITIONS",
       "Логические условия",
       {Key("COND_ID"), Text("NAME", 100, Fill::Note, true, true), Text("EXPRESSION", 500, Fill::Note)},
       "",
       1,
       12,
       {},
       {}});
  // HIRE_DATE is indexed in both directions, once through the flag on Day and once through the
  // last list, because a Firebird index is walked in one direction only. The names are
  // IDX_EMPLOY_HIRE_DATE and IDX_EMPLOY_HIRE_DATE_DESC. The keys run from 20001 to 23000.
  t.push_back({"EMPLOY",
               "Сотрудники",
               {Key("EMPID"), Text("TAB_NO", 10, Fill::Number, false, true),
                Text("LAST_NAME", 50, Fill::LastName, true, true), Text("FIRST_NAME", 50, Fill::FirstName),
                Text("MIDDLE_NAME", 50, Fill::MiddleName), Ref("POST_ID", "POSTS"),
                Ref("DEPT_ID", "DEPARTMENTS"), Day("HIRE_DATE", true)},
               "GEN_EMPLOY_EMPID",
               20001,
               3000,
               {"TAB_NO"},
               {"HIRE_DATE"}});
  // The explicit true before "SMALLINT" is needed to reach the type parameter of Whole.
  t.push_back({"PARAM_DATA",
               "Параметры системы",
               {Key("PARAM_ID"), Text("CODE", 30, Fill::Number, false, true), Text("NAME", 100, Fill::Note),
                Whole("VALUE_TYPE", 1, 3, true, "SMALLINT"), Text("STR_VALUE", 250, Fill::Note),
                Decimal("NUM_VALUE", "NUMERIC(15,4)", Fill::Measure, 0, 1000)},
               "",
               1,
               60,
               {"CODE"},
               {}});
  t.push_back({"MOMENT_DATA",
               "Срезы данных",
               {Key("MD_ID"), Text("NAME", 100, Fill::Note), Day("MOMENT_DATE", true),
                Ref("EMPID", "EMPLOY"), Flag("IS_CLOSED")},
               "MOMENT_DATA_GEN",
               2101,
               40,
               {},
               {}});
  // Follows MOMENT_DATA and PARAM_DATA, since both references are required. Its keys are 2401 to
  // 2520.
  t.push_back({"MOMENT_DATA_ITEMS",
               "Показатели срезов данных",
               {Key("MDI_ID"), Ref("MD_ID", "MOMENT_DATA"), Ref("PARAM_ID", "PARAM_DATA"),
                Decimal("VAL", "NUMERIC(15,3)", Fill::Measure, 0, 10000)},
               "MOMENT_DATA_ITEMS_GEN",
               2401,
               120,
               {},
               {}});
  // WEIGHT is named only in the descending list and not flagged as indexed, so it gets
  // IDX_PARTS_WEIGHT_DESC and no ascending index. MATERIAL_ID may be null, while the class and the
  // unit are required.
  t.push_back({"PARTS",
               "Детали и сборочные единицы",
               {Key("PARTNO"), Text("DESIGNATION", 40, Fill::Article, false, true),
                Text("NAME", 150, Fill::Goods, true, true), Ref("CLASS_ID", "CLASSES"),
                Ref("MATERIAL_ID", "MATERIALS", false), Ref("UNIT_ID", "UNITS"),
                Decimal("WEIGHT", "NUMERIC(15,3)", Fill::Measure, 0, 250), Flag("IS_PURCHASED", true)},
               "PART_PARTNO_GEN",
               2001,
               3000,
               {"DESIGNATION"},
               {"WEIGHT"}});
  t.push_back({"REELING_PARAMS",
               "Параметры намотки",
               {Key("RP_ID"), Ref("PARTNO", "PARTS"),
                Decimal("WIRE_DIAMETER", "NUMERIC(15,3)", Fill::Measure, 0, 3), Whole("TURNS", 10, 5000),
                Decimal("TENSION", "NUMERIC(15,3)", Fill::Measure, 1, 40), Whole("SPEED", 100, 3000),
                Text("NOTE", 250, Fill::Note)},
               "REELING_PARAMS_GEN",
               2001,
               100,
               {},
               {}});
  t.push_back({"STANDARD_SIZES",
               "Типоразмеры",
               {Key("SS_ID"), Ref("PARTNO", "PARTS"), Text("SIZE_NAME", 50, Fill::Article, true),
                Decimal("LENGTH_MM", "NUMERIC(15,3)", Fill::Measure, 1, 2000),
                Decimal("WIDTH_MM", "NUMERIC(15,3)", Fill::Measure, 1, 800),
                Decimal("MASS_KG", "NUMERIC(15,3)", Fill::Measure, 0, 90)},
               "STANDARD_SIZES_GEN",
               2001,
               1200,
               {},
               {}});
  t.push_back(
      {"HELP_MESSAGES",
       "Тексты подсказок",
       {Key("MSG_ID"), Text("TOPIC", 100, Fill::Note, true, true), Text("MSG_TEXT", 4000, Fill::Note)},
       "",
       1,
       30,
       {},
       {}});
  // INN is indexed but not unique, so the schema accepts two rows with the same value.
  t.push_back(
      {"COUNTERPARTIES",
       "Контрагенты",
       {Key("CP_ID"), Text("NAME", 150, Fill::Company, true, true), Text("INN", 12, Fill::Inn, true),
        Text("KPP", 9, Fill::Kpp), Ref("CITY_ID", "CITIES", false), Text("ADDRESS", 250, Fill::Address),
        Text("PHONE", 30, Fill::Phone), Whole("CP_TYPE", 1, 3, true, "SMALLINT"), Flag("IS_ACTIVE", true),
        Moment("CREATED_AT", true)},
       "GEN_COUNTERPARTIES_ID",
       1,
       400,
       {},
       {"CREATED_AT"}});
  t.push_back({"BANKS",
               "Банки",
               {Key("BANK_ID"), Text("NAME", 150, Fill::Company, false, true), Text("BIK", 9, Fill::Kpp),
                Ref("CITY_ID", "CITIES", false)},
               "GEN_BANKS_ID",
               1,
               20,
               {},
               {}});
  t.push_back({"CP_ACCOUNTS",
               "Расчётные счета контрагентов",
               {Key("ACCOUNT_ID"), Ref("CP_ID", "COUNTERPARTIES"), Ref("BANK_ID", "BANKS"),
                Text("ACCOUNT_NO", 20, Fill::Inn, true, true), Flag("IS_MAIN")},
               "GEN_CP_ACCOUNTS_ID",
               1,
               400,
               {},
               {}});
  // Must follow COUNTERPARTIES, CURRENCIES and EMPLOY. The employee is optional, so a contract may
  // exist without one.
  t.push_back(
      {"CONTRACTS",
       "Договоры",
       {Key("CONTRACT_ID"), Ref("CP_ID", "COUNTERPARTIES"),
        Text("CONTRACT_NO", 30, Fill::Number, true, true), Day("CONTRACT_DATE", true),
        Day("VALID_TILL", true), Decimal("AMOUNT", "NUMERIC(15,2)", Fill::Money, 1000, 9000000, true),
        Ref("CURRENCY_ID", "CURRENCIES"), Ref("EMPID", "EMPLOY", false),
        Whole("STATUS", 0, 3, true, "SMALLINT"), Text("NOTE", 250, Fill::Note)},
       "GEN_CONTRACTS_ID",
       1,
       600,
       {},
       {"CONTRACT_DATE"}});
  t.push_back(
      {"GOODS_GROUPS",
       "Группы товаров",
       {Key("GROUP_ID"), Text("NAME", 100, Fill::Section, true, true), Parent("PARENT_ID", "GOODS_GROUPS")},
       "GEN_GOODS_GROUPS_ID",
       1,
       30,
       {},
       {}});
  // VAT_RATE is filled as Fill::Integer although its type has two decimals, so the sample holds
  // whole rates from 10 to 20. PARTNO is optional: goods need not correspond to a part.
  t.push_back({"GOODS",
               "Товары",
               {Key("GOODS_ID"), Text("ARTICLE", 30, Fill::Number, false, true),
                Text("NAME", 150, Fill::Goods, true, true), Ref("GROUP_ID", "GOODS_GROUPS"),
                Ref("UNIT_ID", "UNITS"), Ref("PARTNO", "PARTS", false),
                Decimal("VAT_RATE", "NUMERIC(5,2) DEFAULT 20 NOT NULL", Fill::Integer, 10, 20, true),
                Flag("IS_ACTIVE", true)},
               "GEN_GOODS_ID",
               1,
               1000,
               {"ARTICLE"},
               {}});
  t.push_back({"PRICE_TYPES",
               "Виды цен",
               {Key("PRICE_TYPE_ID"), Text("NAME", 50, Fill::Note, false, true)},
               "GEN_PRICE_TYPES_ID",
               1,
               4,
               {},
               {}});
  t.push_back(
      {"PRICES",
       "Цены товаров",
       {Key("PRICE_ID"), Ref("GOODS_ID", "GOODS"), Ref("PRICE_TYPE_ID", "PRICE_TYPES"),
        Ref("CURRENCY_ID", "CURRENCIES"),
        Decimal("PRICE", "NUMERIC(15,2) NOT NULL", Fill::Money, 10, 250000, true), Day("DATE_FROM", true)},
       "GEN_PRICES_ID",
       1,
       2000,
       {},
       {"DATE_FROM"}});
  t.push_back({"WAREHOUSES",
               "Склады",
               {Key("WH_ID"), Text("NAME", 100, Fill::Department, true, true),
                Text("ADDRESS", 250, Fill::Address), Ref("EMPID", "EMPLOY", false)},
               "GEN_WAREHOUSES_ID",
               1,
               6,
               {},
               {}});
  t.push_back({"STOCK",
               "Остатки на складах",
               {Key("STOCK_ID"), Ref("WH_ID", "WAREHOUSES"), Ref("GOODS_ID", "GOODS"),
                Decimal("QUANTITY", "NUMERIC(15,3) DEFAULT 0 NOT NULL", Fill::Measure, 0, 5000, true),
                Decimal("RESERVED", "NUMERIC(15,3) DEFAULT 0 NOT NULL", Fill::Measure, 0, 100),
                Moment("UPDATED_AT")},
               "GEN_STOCK_ID",
               1,
               1500,
               {},
               {}});
  t.push_back({"DOC_TYPES",
               "Виды документов",
               {Key("DOC_TYPE_ID"), Text("CODE", 10, Fill::Number, false, true),
                Text("NAME", 100, Fill::Note, false, true)},
               "GEN_DOC_TYPES_ID",
               1,
               6,
               {"CODE"},
               {}});
  // Only the document type and the counterparty are required; contract, warehouse and employee may
  // be null. The table contributes eleven index names: one primary key, five foreign keys, four
  // ascending indexes and the descending one on DOC_DATE.
  t.push_back(
      {"DOCUMENTS",
       "Документы",
       {Key("DOC_ID"), Ref("DOC_TYPE_ID", "DOC_TYPES"), Text("DOC_NO", 30, Fill::Number, true, true),
        Day("DOC_DATE", true), Ref("CP_ID", "COUNTERPARTIES"), Ref("CONTRACT_ID", "CONTRACTS", false),
        Ref("WH_ID", "WAREHOUSES", false), Ref("EMPID", "EMPLOY", false),
        Decimal("TOTAL_SUM", "NUMERIC(15,2) DEFAULT 0 NOT NULL", Fill::Money, 0, 900000, true),
        Decimal("VAT_SUM", "NUMERIC(15,2) DEFAULT 0 NOT NULL", Fill::Money, 0, 150000),
        Whole("STATUS", 0, 3, true, "SMALLINT"), Text("NOTE", 250, Fill::Note)},
       "GEN_DOCUMENTS_ID",
       1,
       1200,
       {},
       {"DOC_DATE"}});
  // The VARCHAR-free line table is the largest one here, with 4000 rows, and depends on DOCUMENTS
  // and GOODS being created before it.
  t.push_back({"DOC_LINES",
               "Строки документов",
               {Key("LINE_ID"), Ref("DOC_ID", "DOCUMENTS"), Ref("GOODS_ID", "GOODS"),
                Decimal("QUANTITY", "NUMERIC(15,3) NOT NULL", Fill::Measure, 1, 500),
                Decimal("PRICE", "NUMERIC(15,2) NOT NULL", Fill::Money, 10, 50000),
                Decimal("AMOUNT", "NUMERIC(15,2)", Fill::Money, 10, 900000, true),
                Decimal("VAT_RATE", "NUMERIC(5,2)", Fill::Integer, 10, 20),
                Decimal("VAT_SUM", "NUMERIC(15,2)", Fill::Money, 0, 150000)},
               "GEN_DOC_LINES_ID",
               1,
               4000,
               {},
               {}});
  t.push_back({"USERS",
               "Пользователи",
               {Key("USER_ID"), Text("LOGIN", 31, Fill::Number, false, true),
                Text("FIO", 100, Fill::Person, true), Ref("EMPID", "EMPLOY", false),
                Text("ROLE_NAME", 31, Fill::Article), Flag("IS_BLOCKED"), Moment("LAST_LOGIN", true)},
               "GEN_USERS_ID",
               1,
               40,
               {"LOGIN"},
               {}});
  t.push_back(
      {"RIGHTS",
       "Права доступа",
       {Key("RIGHT_ID"), Text("CODE", 50, Fill::Number, false, true), Text("NAME", 150, Fill::Note)},
       "GEN_RIGHTS_ID",
       1,
       60,
       {"CODE"},
       {}});
  t.push_back({"USER_RIGHTS",
               "Права пользователей",
               {Key("UR_ID"), Ref("USER_ID", "USERS"), Ref("RIGHT_ID", "RIGHTS"), Moment("GRANTED_AT")},
               "GEN_USER_RIGHTS_ID",
               1,
               500,
               {},
               {}});
  // KEY_ID is a plain number and not a Ref, so no foreign key ties a log row to another table and
  // the log puts no demand on creation order.
  t.push_back({"AUDIT_LOG",
               "Журнал изменений",
               {Key("LOG_ID"), Text("TABLE_NAME", 31, Fill::Article, true, true),
                Whole("KEY_ID", 1, 40000, true), Text("ACTION", 10, Fill::Article),
                Moment("CHANGED_AT", true), Text("USER_NAME", 31, Fill::Article, true)},
               "GEN_AUDIT_LOG_ID",
               1,
               200,
               {},
               {"CHANGED_AT"}});
  return t;
}

}  // namespace

// The reference points into this table's own columns and is valid only as long as the table is. A
// missing name is treated as a programming mistake, hence logic_error instead of an empty result.
const Column& Table::ColumnNamed(const std::string& wanted) const {
  for (const auto& column : columns)
    if (column.name == wanted) return column;
  throw std::logic_error("no column " + wanted + " in " + name);
}

const std::vector<Table>& VelmoraTables() {
  // Built on the first call, and initialised once even if several threads arrive together. Since
  // the vector is const and lives until the program ends, references handed out by TableNamed stay
  // valid.
  static const std::vector<Table> tables = BuildTables();
  return tables;
}

// A linear search with an exact, case-sensitive comparison, so names must be given in upper case
// as in the list.
const Table& TableNamed(const std::string& name) {
  for (const auto& table : VelmoraTables())
    if (table.name == name) return table;
  throw std::logic_error("no table " + name);
}

// Returns its own argument so that a check can be wrapped around a name inside an expression. Do
// not keep the reference when the argument was a temporary string.
const std::string& CheckedIdentifier(const std::string& name) {
  if (name.size() > 31) throw std::logic_error("identifier longer than 31 bytes: " + name);
  return name;
}

namespace {
// Drops the tail and keeps the beginning. Room is counted in bytes, which equals characters here
// because the table and column names are ASCII.
std::string Shortened(const std::string& text, std::size_t room) {
  return text.size() <= room ? text : text.substr(0, room);
}
}  // namespace

// 3 bytes of prefix and at most 28 of the table name make 31.
std::string PrimaryKeyName(const Table& table) { return "PK_" + Shortened(table.name, 28); }

// The column keeps up to 14 bytes and the table gets what is left: 3 + (27 - c) + 1 + c = 31,
// where c is the kept column length. For PARAM_ID, c is 8, so the table may use 19 bytes and
// MOMENT_DATA_ITEMS fits uncut. As c never exceeds 14, the unsigned subtraction cannot wrap.
std::string ForeignKeyName(const Table& table, const Column& column) {
  return "FK_" + Shortened(table.name, 27 - std::min<std::size_t>(column.name.size(), 14)) + "_" +
         Shortened(column.name, 14);
}

// Holds no column name, so a table can have one unique constraint; several entries in
// uniqueColumns form one combined constraint.
std::string UniqueName(const Table& table) { return "UNQ_" + Shortened(table.name, 27); }

// Same scheme with a 4-byte prefix and a column limit of 12. SORT_ORDER takes 10 bytes and leaves
// 16 for the table, so STORAGE_CONDITIONS gives IDX_STORAGE_CONDITIO_SORT_ORDER, exactly 31. Two
// indexed columns of one table that agree in their first 12 bytes would get the same name.
std::string IndexName(const Table& table, const Column& column) {
  return "IDX_" + Shortened(table.name, 26 - std::min<std::size_t>(column.name.size(), 12)) + "_" +
         Shortened(column.name, 12);
}

// The "_DESC" ending costs 5 bytes, so the table's share starts from 21 instead of 26.
// COUNTERPARTIES with CREATED_AT leaves 11 bytes and becomes IDX_COUNTERPART_CREATED_AT_DESC.
// Without the ending, the name could equal that of the ascending index on the same column.
std::string DescendingIndexName(const Table& table, const std::string& column) {
  return "IDX_" + Shortened(table.name, 21 - std::min<std::size_t>(column.size(), 12)) + "_" +
         Shortened(column, 12) + "_DESC";
}

// Repeats the naming rules for the whole schema, so a new kind of index has to be added here too
// or the list will lack it.
std::vector<std::string> AllIndexNames() {
  std::vector<std::string> names;
  for (const auto& table : VelmoraTables()) {
    names.push_back(PrimaryKeyName(table));
    // An empty list means no unique constraint, and so no index to name.
    if (!table.uniqueColumns.empty()) names.push_back(UniqueName(table));
    for (const auto& column : table.columns) {
      // Parent columns count as well: a reference to the same table is still a foreign key with an
      // index.
      if (column.fill == Fill::Ref || column.fill == Fill::Parent)
        names.push_back(ForeignKeyName(table, column));
      // A separate test and not an else, so a reference column flagged as indexed would contribute
      // both names.
      if (column.indexed) names.push_back(IndexName(table, column));
    }
    for (const auto& column : table.descendingIndexColumns)
      names.push_back(DescendingIndexName(table, column));
  }
  // Runs over the finished list, so the naming functions themselves need not check. The first name
  // that is too long, in table order, is the one reported.
  for (const auto& name : names) CheckedIdentifier(name);
  // Sorting also prepares the next check, because adjacent_find sees only neighbouring duplicates.
  std::sort(names.begin(), names.end());
  // Index names share one namespace across a Firebird database, so a clash between two different
  // tables counts as well. Cutting the names is what can cause one.
  if (std::adjacent_find(names.begin(), names.end()) != names.end())
    throw std::logic_error("two indexes of the same name");
  return names;
}

}  // namespace sample
