/*
 * Writes the update script from 7.x to 8.0 as one text. UpdateWriter::Write calls the section
 * methods in a fixed order, and they append to a shared ScriptText: first the version gate, then
 * the structure, procedures and triggers, then the reference data, and the new version number
 * last. The order matters, since later sections use columns, procedures and signatures that
 * earlier ones put in place. VersionGate and GateMessage give the gate's block and its error text
 * separately.
 */
#include <algorithm>

#include "tools/sample/DataPlan.h"
#include "tools/sample/Procedures.h"
#include "tools/sample/Rows.h"
#include "tools/sample/Schema.h"
#include "tools/sample/ScriptText.h"
#include "tools/sample/Scripts.h"
#include "tools/sample/Triggers.h"

namespace sample {
namespace {

// Good for one script: each section appends to s_, so a second call of Write on the same object
// would repeat the whole text after the first.
class UpdateWriter {
 public:
  // random_ has to be declared before rows_, because members are built in the order of declaration
  // and rows_ receives it here.
  UpdateWriter(ScriptFlavour flavour, const std::string& database)
      : flavour_(flavour),
        database_(database),
        random_(0x80A11DA7),
        rows_(random_, TheDataPlan().stableKeys) {}

  std::string Write();

 private:
  void Marker() { s_.Line(kMarker); }
  // Lets blanks follow the terminator when random_ says so. The draws come from one sequence, so
  // adding or removing a statement can shift the blanks of the statements after it. Lines that
  // must stay free of such blanks go to s_ directly.
  void Statement(const std::string& text) {
    s_.Statement(text, random_.Chance(3) ? 1 + random_.Chance(50) : 0);
  }
  void ExecuteBlock(const std::string& text);
  void Header();
  void Gate();
  void DroppedProcedures();
  void NewColumns();
  void NewProcedures();
  void SignaturePass(const std::vector<SignatureChange>& changes, bool withNewProcedures);
  void ChangedProcedures();
  void ChangedTriggers();
  void ColumnPositions();
  void Grants();
  void SourceClearing();
  void DataHalf();
  void TableRows(const TableChanges& change);
  void SectionsRenumbering();
  void IndexStatistics();
  void Stamp();

  const ScriptFlavour flavour_;
  const std::string database_;
  SampleRandom random_;
  RowMaker rows_;
  ScriptText s_;
};

// isql ends a statement at the terminator in force, so under ";" it would cut the block at the
// first ";" of its body. The isql form therefore wraps it in "SET TERM ^ ;" and "SET TERM ; ^".
void UpdateWriter::ExecuteBlock(const std::string& text) {
  if (flavour_ == ScriptFlavour::Package) {
    Statement(text);
    return;
  }
  s_.SetTerm("^");
  Statement(text);
  s_.SetTerm(";");
}

void UpdateWriter::Header() {
  s_.Line("/* Эталонная база: Firebird 2.0 Release Candidate 2, SQL Dialect 3, ODS 11.0          */");
  s_.Line("/* Forced writes: ON, Sweep interval: 20000                                            */");
  s_.Line("/* Page size: 8192, Page buffers (cache): 2048                                         */");
  s_.Blank();
  s_.Statement("SET NAMES WIN1251");
  s_.Statement("SET SQL DIALECT 3");
  s_.Blank();
  // The CONNECT below stands inside a comment, so it is only text and opens no connection.
  Marker();
  s_.Line("/*");
  s_.Line("CONNECT 'localhost/3051:C:\\QPX\\Velmora\\DB_Data\\VELMORA.FDB' USER 'SYSDBA';");
  s_.Line("*/");
  Marker();
  s_.Blank();
  // With this on, isql commits each structure change by itself, and the statements after it can
  // use the result, such as the columns NewColumns adds.
  s_.Statement("SET AUTODDL ON");
  s_.Blank();
}

// Comes before any change to the database, so that a wrong version is reported while the structure
// is still as it was.
void UpdateWriter::Gate() {
  Marker();
  ExecuteBlock(VersionGate());
  Marker();
  s_.Statement("commit");
  if (flavour_ == ScriptFlavour::Package)
    s_.Statement("reconnect");
  else
    s_.Statement("CONNECT " + Quoted(database_));
  s_.Blank();
}

void UpdateWriter::DroppedProcedures() {
  s_.Line("/******************************************************************************/");
  s_.Line("/*                          Удаляемые процедуры                               */");
  s_.Line("/******************************************************************************/");
  s_.SetTerm("^");
  // Each procedure gets an empty definition before any is dropped. Firebird refuses to drop a
  // procedure that another one still uses, and emptied bodies no longer hold such uses among the
  // group. The sample:: prefix is required, because inside the class the plain name finds the
  // member function.
  for (const auto& p : ProceduresOf7x())
    for (const auto& name : sample::DroppedProcedures())
      if (p.name == name) Statement("ALTER " + p.EmptyDefinition());
  s_.SetTerm(";");
  for (const auto& name : sample::DroppedProcedures()) Statement("DROP PROCEDURE " + name);
  s_.Blank();
}

void UpdateWriter::NewColumns() {
  s_.Line("/* Новые поля */");
  for (const char* column : {"SUB_VERSIO", "RELEASE_", "BUILD"})
    Statement(std::string("ALTER TABLE ATTRS ADD ") + column + " INTEGER DEFAULT 0 NOT NULL");
  Marker();
  // Names the new columns, so it must follow the ALTER TABLE statements above.
  Statement("update Attrs set Sub_Versio = 0, Release_ = 0, Build = 0");
  Marker();
  Statement("ALTER TABLE GOODS ADD IS_SERVICE INTEGER DEFAULT 0 NOT NULL");
  Statement("ALTER TABLE COUNTERPARTIES ADD IS_RESIDENT INTEGER DEFAULT 0 NOT NULL");
  s_.Blank();
}

// Creates the procedures with empty definitions only. Their real bodies follow in the first
// SignaturePass, when the procedures they may call have their 8.0 parameters; until then the names
// already exist for other bodies to refer to.
void UpdateWriter::NewProcedures() {
  s_.Line("/* Новые процедуры */");
  s_.SetTerm("^");
  for (const auto& name : sample::NewProcedures())
    Statement("CREATE " + ProcedureOf80(name).EmptyDefinition());
  s_.SetTerm(";");
  for (const auto& name : sample::NewProcedures())
    Statement("COMMENT ON PROCEDURE " + name + " IS " + Quoted(NewProcedureDescription(name)));
  Statement("ALTER TABLE PRICES ADD CONSTRAINT CHK_PRICES_PRICE CHECK (PRICE >= 0)");
  Statement("ALTER TABLE DOC_LINES ADD CONSTRAINT CHK_DOC_LINES_QUANTITY CHECK (QUANTITY > 0)");
  s_.Blank();
}

// Changes the parameters of procedures that others call. It empties the dependants, alters the
// targets, then gives the dependants their full 8.0 definitions. Altering a target first would
// clash with callers compiled against its old parameters.
void UpdateWriter::SignaturePass(const std::vector<SignatureChange>& changes, bool withNewProcedures) {
  std::string targets;
  for (const auto& c : changes) targets += (targets.empty() ? "" : ", ") + c.target;
  s_.Line("/* Изменение параметров процедур: " + targets + " */");
  s_.SetTerm("^");
  // The dependants of all targets are emptied before the first target is altered, so targets that
  // share a dependant cannot block each other. A dependant listed under two targets is simply
  // written twice with the same text.
  for (const auto& c : changes) {
    s_.Line("/* Empty proc. body: зависящие от " + c.target + " */");
    for (const auto& dependant : c.dependants)
      Statement("ALTER " + ProcedureOf80(dependant).EmptyDefinition());
  }
  for (const auto& c : changes) Statement("ALTER " + ProcedureOf80(c.target).Definition());
  s_.SetTerm(";");
  s_.Blank();
  s_.SetTerm("^");
  for (const auto& c : changes) {
    s_.Line("/* Restore proc. body: " + c.target + " */");
    for (const auto& dependant : c.dependants) Statement("ALTER " + ProcedureOf80(dependant).Definition());
  }
  // Set for the first pass only, where it replaces the empty definitions left by NewProcedures. It
  // stands after the targets so that these bodies meet the new parameters.
  if (withNewProcedures)
    for (const auto& name : sample::NewProcedures()) {
      s_.Line("/* Restore proc. body: " + name + " */");
      Statement("ALTER " + ProcedureOf80(name).Definition());
    }
  s_.SetTerm(";");
  s_.Blank();
}

// Needs the first signature pass and the new procedures before it, since these bodies may rely on
// both.
void UpdateWriter::ChangedProcedures() {
  s_.Line("/* Изменённые процедуры */");
  s_.SetTerm("^");
  for (const auto& name : sample::ChangedProcedures())
    Statement("ALTER " + ProcedureOf80(name).Definition());
  s_.SetTerm(";");
  s_.Blank();
}

void UpdateWriter::ChangedTriggers() {
  s_.Line("/* Изменённые триггеры */");
  s_.SetTerm("^");
  for (const auto& trigger : ChangedTriggersOf80()) Statement(trigger.AlterStatement());
  s_.SetTerm(";");
  s_.Blank();
}

// Writes the column order of each table, counting positions from 1. ATTRS has its order spelled
// out; the others take theirs from the table list, with the new columns inserted.
void UpdateWriter::ColumnPositions() {
  s_.Line("/* Порядок полей */");
  std::vector<std::pair<std::string, std::vector<std::string>>> orders{
      {"ATTRS", {"VERSIO", "SUB_VERSIO", "RELEASE_", "BUILD"}}};
  for (const auto& table : VelmoraTables()) {
    std::vector<std::string> columns;
    for (const auto& column : table.columns) columns.push_back(column.name);
    // The new columns stand right after the name.
    if (table.name == "GOODS") columns.insert(columns.begin() + 3, "IS_SERVICE");
    // Index 2 becomes POSITION 3. The insertion needs at least two columns in the table, and the
    // one for GOODS needs three.
    if (table.name == "COUNTERPARTIES") columns.insert(columns.begin() + 2, "IS_RESIDENT");
    orders.emplace_back(table.name, columns);
  }
  // Brings the tables that gained columns to the front, so that the limit below cuts others first.
  // The partition is stable, so each group keeps its order.
  std::stable_partition(orders.begin(), orders.end(), [](const auto& order) {
    return order.first == "ATTRS" || order.first == "GOODS" || order.first == "COUNTERPARTIES";
  });
  // Limits the statements over all tables together, not per table. ATTRS uses 4 of them and leaves
  // 107; once the count reaches 0, the current table stops partway and the later ones get none.
  int left = 111;
  for (const auto& [table, columns] : orders)
    for (std::size_t i = 0; i < columns.size() && left > 0; ++i, --left)
      Statement("ALTER TABLE " + table + " ALTER COLUMN " + columns[i] + " POSITION " +
                std::to_string(i + 1));
  s_.Blank();
}

void UpdateWriter::Grants() {
  s_.Line("/* Права */");
  for (const auto& grant : UpdateGrants()) Statement(grant);
  s_.Blank();
}

// Removes the stored source text of procedures and triggers; they go on running from their
// compiled form. It has to follow the last ALTER that carries a body, because such a statement
// would store its source again. The data half only switches triggers on and off.
void UpdateWriter::SourceClearing() {
  Marker();
  s_.Statement("Commit");
  Statement("update RDB$PROCEDURES set RDB$PROCEDURE_SOURCE = null where RDB$PROCEDURE_SOURCE is not null");
  // Triggers behind CHECK constraints are left out, because their source is the only readable text
  // of the constraint. A null system flag counts as 0, that is, as a user's trigger.
  Statement(
      "update RDB$TRIGGERS set RDB$TRIGGER_SOURCE = null\n"
      "where RDB$TRIGGER_SOURCE is not null and coalesce(RDB$SYSTEM_FLAG, 0) = 0\n"
      "  and RDB$TRIGGER_NAME not in (select C.RDB$TRIGGER_NAME from RDB$CHECK_CONSTRAINTS C)");
  // The table and the generator may be absent. Naming them directly would make the block fail to
  // compile, so they appear only in EXECUTE STATEMENT, after a check that they exist.
  ExecuteBlock(
      "execute block\n"
      "as\n"
      "begin\n"
      "  /* история версий, которую ведёт средство разработки, в рабочей базе не нужна */\n"
      "  if (exists(select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'IBE$VERSION_HISTORY')) then\n"
      "    execute statement 'delete from IBE$VERSION_HISTORY';\n"
      "  if (exists(select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = 'IBE$VERSION_HISTORY_ID_GEN')) "
      "then\n"
      "    execute statement 'set generator IBE$VERSION_HISTORY_ID_GEN to 0';\n"
      "end");
  s_.Statement("Commit");
  Marker();
  s_.Blank();
}

// Numbers the sections from 1 by name, with the key deciding between equal names. Values stop at
// 500: the third section gets 3, the 499th gets 499, and the 612th gets 500.
void UpdateWriter::SectionsRenumbering() {
  ExecuteBlock(
      "execute block\n"
      "as\n"
      "  declare variable section_id integer;\n"
      "  declare variable n integer = 0;\n"
      "begin\n"
      "  /* порядок разделов -- по наименованию; ';' и 'end' здесь не завершают блок */\n"
      "  for select s.section_id from sections s order by s.name, s.section_id into :section_id do\n"
      "  begin\n"
      "    n = n + 1;\n"
      "    update sections set sort_order = case when :n < 500 then :n else 500 end\n"
      "    where section_id = :section_id;\n"
      "  end\n"
      "end");
}

// Writes the deletes first, then updates and inserts in the order the plan asks for. In either
// order SET GENERATOR ends the table's rows, and a generatorValue of 0 or less leaves it out.
void UpdateWriter::TableRows(const TableChanges& change) {
  const Table& table = TableNamed(change.table);
  s_.Line("/* " + table.description + " (" + table.name + ") */");
  const auto inserts = [&] {
    for (long long key : change.insertedKeys) {
      // This row has a fixed text instead of generated values. Its literal runs over several
      // lines, one of them ending in ";", so the script cannot be split at line ends. The doubled
      // quotes stand for single ones in SQL.
      if (table.name == "HELP_MESSAGES") {
        Statement("INSERT INTO HELP_MESSAGES (MSG_ID, TOPIC, MSG_TEXT) VALUES (" + std::to_string(key) +
                  ", 'Обновление до версии 8.0', 'В версии 8.0:\n"
                  "- номер версии базы данных хранится полностью (версия, подверсия, выпуск, сборка);\n"
                  "- цены товаров пересчитываются по курсу валюты;\n"
                  "- добавлены отчёты ''Сводка параметров намотки'' и ''Остаток по договору''.')");
        continue;
      }
      Statement(rows_.Insert(table, key));
    }
    if (change.generatorValue > 0)
      Statement("SET GENERATOR " + table.generator + " TO " + std::to_string(change.generatorValue));
  };
  for (long long key : change.deletedKeys)
    Statement("DELETE FROM " + table.name + " WHERE " + table.Key().name + " = " + std::to_string(key));
  if (change.updatesAfterInserts) inserts();
  for (long long key : change.updatedKeys) Statement(rows_.Update(table, change.updatedColumns, key));
  if (change.updatesAfterInserts) {
    if (change.generatorValue > 0)
      Statement("SET GENERATOR " + table.generator + " TO " + std::to_string(change.generatorValue));
  } else {
    inserts();
  }
}

void UpdateWriter::DataHalf() {
  s_.Line("/******************************************************************************/");
  s_.Line("/*                          Справочные данные                                 */");
  s_.Line("/******************************************************************************/");
  s_.Statement("SET NAMES WIN1251");
  s_.Statement("SET SQL DIALECT 3");
  s_.Statement("SET AUTODDL ON");
  s_.Blank();
  // With these triggers off, the rows are stored exactly as written, without trimming or key
  // generation. The loop at the end must go over the same list, or a trigger would stay inactive.
  for (const auto& trigger : DataHalfTriggers()) Statement("ALTER TRIGGER " + trigger + " INACTIVE");
  const auto ownTrigger = [](const std::string& table) {
    for (const auto& own : OwnTableTriggers())
      if (own.table == table) return own.trigger;
    return std::string();
  };
  for (const auto& change : TheDataPlan().changes) {
    const std::string own = ownTrigger(change.table);
    // An empty name means the table has no trigger of its own to switch. For PARTS and
    // STANDARD_SIZES the trigger is off only around the table's rows, so these changes leave no
    // entries in AUDIT_LOG.
    if (!own.empty()) {
      Marker();
      Statement("ALTER TRIGGER " + own + " INACTIVE");
      Marker();
    }
    TableRows(change);
    if (!own.empty()) {
      Marker();
      Statement("ALTER TRIGGER " + own + " ACTIVE");
      Marker();
    }
    // A few statements that are not plain data changes stand between them.
    if (change.table == "SECTIONS") SectionsRenumbering();
    // Passes the first key inserted by the plan's first change. The plan must have such a key,
    // because front() on an empty vector is undefined.
    if (change.table == "SECTION_CLASS")
      Statement("EXECUTE PROCEDURE COPY_SECTION_CLASSES(1001, " +
                std::to_string(TheDataPlan().changes.front().insertedKeys.front()) + ")");
    s_.Blank();
  }
  for (const auto& trigger : DataHalfTriggers()) Statement("ALTER TRIGGER " + trigger + " ACTIVE");
  s_.Statement("commit work");
  s_.Blank();
}

// Recomputes the selectivity the optimizer uses to choose indexes. It follows the data half, whose
// inserts and deletes can make the old figures stale.
void UpdateWriter::IndexStatistics() {
  Marker();
  for (const auto& index : AllIndexNames()) Statement("SET STATISTICS INDEX " + index);
  Marker();
  s_.Blank();
}

// Comes last, so an update that stopped earlier does not leave the database marked as 8.0.
void UpdateWriter::Stamp() {
  Marker();
  Statement("update Attrs set Versio = 8, Sub_Versio = 0");
  s_.Statement("commit");
  Marker();
}

std::string UpdateWriter::Write() {
  Header();
  Gate();
  DroppedProcedures();
  NewColumns();
  NewProcedures();
  SignaturePass(FirstPassChanges(), true);
  ChangedProcedures();
  ChangedTriggers();
  SignaturePass(SecondPassChanges(), false);
  ColumnPositions();
  Grants();
  SourceClearing();
  DataHalf();
  IndexStatistics();
  Stamp();
  return s_.FileBytes();
}

}  // namespace

std::string VersionGate() {
  return "execute block\n"
         "as\n"
         "  declare variable Versio integer;\n"
         "  declare variable Sub_Versio integer;\n"
         "  declare variable Attrs_Versio integer;\n"
         "  declare variable Attrs_Sub_Versio integer;\n"
         "  declare variable FlagPossibleUpdate integer;\n"
         "begin\n"
         "  -- версия этого скрипта обновления\n"
         "  Versio = 8;\n"
         "  Sub_Versio = 0;\n"
         "  select first 1 A.Versio from Attrs A into :Attrs_Versio;\n"
         "  if (Attrs_Versio <= 7) then\n"
         "    Attrs_Sub_Versio = 0; -- до версии 8 поля Sub_Versio нет\n"
         "  else\n"
         "    execute statement 'select first 1 Sub_Versio from Attrs' into :Attrs_Sub_Versio;\n"
         "  FlagPossibleUpdate = 0;\n"
         "  /* n.m (m > 0) ставится на n.(m-1); n.0 -- на любую (n-1).x */\n"
         "  if (Attrs_Versio = Versio and Sub_Versio - Attrs_Sub_Versio = 1) then\n"
         "    FlagPossibleUpdate = 1;\n"
         "  if (Versio - Attrs_Versio = 1 and Sub_Versio = 0) then\n"
         "    FlagPossibleUpdate = 1;\n"
         "  if (FlagPossibleUpdate = 0) then\n"
         "    execute procedure Named_Exception('Версия скрипта обновления (v ' || Versio || '.' || "
         "Sub_Versio ||\n"
         "      ') не соответствует версии базы данных (v ' || Attrs_Versio || '.' || Attrs_Sub_Versio || "
         "')!');\n"
         "end";
}

// Builds the same sentence as the block in VersionGate, so a change of wording belongs in both.
// For databases up to version 7 the block reports 0 as the minor number.
std::string GateMessage(int scriptMajor, int scriptMinor, int databaseMajor, int databaseMinor) {
  return "Версия скрипта обновления (v " + std::to_string(scriptMajor) + "." + std::to_string(scriptMinor) +
         ") не соответствует версии базы данных (v " + std::to_string(databaseMajor) + "." +
         std::to_string(databaseMinor) + ")!";
}

std::string UpdateScript80(ScriptFlavour flavour, const std::string& database) {
  return UpdateWriter(flavour, database).Write();
}

}  // namespace sample
