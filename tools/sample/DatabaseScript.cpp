/*
 * Builds the text of an isql script that creates the 7.x sample database and fills it.
 * DatabaseScript7x passes one ScriptText through the Write functions, and their order matters:
 * tables come before data, data before foreign keys and triggers, and procedures before the rights
 * on them. The definitions in VelmoraTables drive most of the steps, while ATTRS and
 * IBE$VERSION_HISTORY are written out by hand.
 */
#include "tools/sample/DataPlan.h"
#include "tools/sample/Procedures.h"
#include "tools/sample/Rows.h"
#include "tools/sample/Schema.h"
#include "tools/sample/ScriptText.h"
#include "tools/sample/Scripts.h"
#include "tools/sample/Triggers.h"

namespace sample {
namespace {

void WriteTables(ScriptText& s) {
  s.Line("/* Таблицы */");
  s.Statement("CREATE TABLE ATTRS (\n  VERSIO INTEGER NOT NULL\n)");
  s.Statement("COMMENT ON TABLE ATTRS IS 'Версия базы данных'");
  s.Statement(
      "CREATE TABLE IBE$VERSION_HISTORY (\n  ID INTEGER NOT NULL,\n  APPLIED_AT TIMESTAMP,\n"
      "  SCRIPT_NAME VARCHAR(100)\n)");
  for (const auto& table : VelmoraTables()) {
    std::string text = "CREATE TABLE " + CheckedIdentifier(table.name) + " (\n";
    // Every column can end in a comma because the primary key constraint follows.
    for (const auto& column : table.columns)
      text += "  " + CheckedIdentifier(column.name) + " " + column.type + ",\n";
    text += "  CONSTRAINT " + PrimaryKeyName(table) + " PRIMARY KEY (" + table.Key().name + ")";
    if (!table.uniqueColumns.empty()) {
      std::string columns;
      for (const auto& c : table.uniqueColumns) columns += (columns.empty() ? "" : ", ") + c;
      text += ",\n  CONSTRAINT " + UniqueName(table) + " UNIQUE (" + columns + ")";
    }
    s.Statement(text + "\n)");
    s.Statement("COMMENT ON TABLE " + table.name + " IS " + Quoted(table.description));
  }
}

void WriteData(ScriptText& s) {
  const DataPlan& plan = TheDataPlan();
  SampleRandom random(0x700D47A);
  RowMaker rows(random, plan.stableKeys);
  s.Line("/* Данные */");
  s.Statement("INSERT INTO ATTRS (VERSIO) VALUES (7)");
  s.Statement(
      "INSERT INTO IBE$VERSION_HISTORY (ID, APPLIED_AT, SCRIPT_NAME) VALUES (1, '2016-02-11 10:15:00', "
      "'Обновление 6.4 - 7.0')");
  s.Statement(
      "INSERT INTO IBE$VERSION_HISTORY (ID, APPLIED_AT, SCRIPT_NAME) VALUES (2, '2018-09-03 17:40:00', "
      "'Обновление 7.0 - 7.1')");
  for (const auto& table : VelmoraTables()) {
    for (int i = 0; i < table.rows; ++i) s.Statement(rows.Insert(table, table.firstKey + i));
    // Ends the transaction after each table; the first COMMIT also covers the ATTRS and history
    // rows above.
    s.Statement("COMMIT");
  }
}

void WriteConstraintsAndIndexes(ScriptText& s) {
  s.Line("/* Внешние ключи и индексы */");
  // All tables exist and are filled by now, so neither their order nor that of the rows has to
  // follow the references. Adding a constraint checks the rows already there, so a key without its
  // parent row would fail here.
  for (const auto& table : VelmoraTables())
    for (const auto& column : table.columns)
      if (column.fill == Fill::Ref || column.fill == Fill::Parent)
        s.Statement("ALTER TABLE " + table.name + " ADD CONSTRAINT " + ForeignKeyName(table, column) +
                    " FOREIGN KEY (" + column.name + ") REFERENCES " + column.refTable + " (" +
                    TableNamed(column.refTable).Key().name + ")");
  for (const auto& table : VelmoraTables()) {
    for (const auto& column : table.columns)
      if (column.indexed)
        s.Statement("CREATE INDEX " + IndexName(table, column) + " ON " + table.name + " (" + column.name +
                    ")");
    for (const auto& column : table.descendingIndexColumns)
      s.Statement("CREATE DESCENDING INDEX " + DescendingIndexName(table, column) + " ON " + table.name +
                  " (" + column + ")");
  }
}

// Called twice: with values false it creates the generators, with values true it sets them once
// the data is in. Both calls skip tables without a generator.
void WriteGenerators(ScriptText& s, bool values) {
  for (const auto& table : VelmoraTables()) {
    if (table.generator.empty()) continue;
    // The value is the last key in use, so a step of 1 gives a free one: 10 rows from key 1 set it
    // to 10, and the next key is 11.
    if (values)
      s.Statement("SET GENERATOR " + table.generator + " TO " +
                  std::to_string(table.firstKey + table.rows - 1));
    else
      s.Statement("CREATE GENERATOR " + CheckedIdentifier(table.generator));
  }
  // WriteData inserts two history rows, with ID 1 and 2.
  if (values)
    s.Statement("SET GENERATOR IBE$VERSION_HISTORY_ID_GEN TO 2");
  else
    s.Statement("CREATE GENERATOR IBE$VERSION_HISTORY_ID_GEN");
}

void WriteCode(ScriptText& s) {
  s.Line("/* Триггеры и процедуры */");
  // Trigger and procedure bodies contain semicolons, so another terminator must be in force while
  // they are written. The switch back is needed for the grants that follow.
  s.SetTerm("^");
  for (const auto& trigger : TriggersOf7x()) s.Statement(trigger.CreateStatement());
  for (const auto& procedure : ProceduresOf7x()) s.Statement("CREATE " + procedure.Definition());
  s.SetTerm(";");
}

void WriteRights(ScriptText& s) {
  s.Line("/* Права */");
  for (const auto& table : VelmoraTables()) {
    s.Statement("GRANT ALL ON " + table.name + " TO ADMN");
    s.Statement("GRANT SELECT ON " + table.name + " TO CHIEF_MANAGER, MANAGER");
  }
  for (const auto& procedure : ProceduresOf7x())
    s.Statement("GRANT EXECUTE ON PROCEDURE " + procedure.name + " TO ADMN");
}

}  // namespace

std::string DatabaseScript7x() {
  ScriptText s;
  s.Line("/* Структура и данные базы Velmora версии 7.1 (пример).");
  s.Line("   Выполняется isql на пустой базе с набором символов WIN1251:");
  s.Line("   isql-fb -q -ch WIN1251 -i <этот файл> <база> */");
  s.Statement("SET SQL DIALECT 3");
  // isql then commits each DDL statement by itself, so the new tables are there for the inserts.
  s.Statement("SET AUTODDL ON");
  s.Blank();
  s.Statement("CREATE EXCEPTION E_NAMED_EXCEPTION 'Ошибка'");
  for (const auto& role : ApplicationRoles()) s.Statement("CREATE ROLE " + role);
  WriteGenerators(s, false);
  WriteTables(s);
  WriteData(s);
  WriteGenerators(s, true);
  WriteConstraintsAndIndexes(s);
  // Triggers are created after the data, so none of them fires on the inserts above.
  WriteCode(s);
  WriteRights(s);
  s.Statement("COMMIT");
  return s.FileBytes();
}

}  // namespace sample
