/*
 * Builds the trigger definitions of the sample database as SQL text. Small builders fill in the
 * repeated kinds (key, trim and audit triggers), while BusinessTriggers holds the individual ones
 * in a 7.x and an 8.0 form. TriggersOf7x joins them into one list, and ChangedTriggersOf80 gives
 * the 8.0 forms alone. The statements come without a terminator, and because the bodies contain
 * ";" they have to be written under another one.
 */
#include "tools/sample/Triggers.h"

#include "tools/sample/Procedures.h"
#include "tools/sample/Schema.h"

namespace sample {
namespace {

// The key is drawn from the generator only when the insert leaves it null, so a row that brings
// its own key keeps it and the generator does not move.
Trigger KeyTrigger(const Table& table) {
  return {table.name + "_BI", table.name, "BEFORE INSERT",
          "AS\n"
          "BEGIN\n"
          "  IF (NEW." +
              table.Key().name +
              " IS NULL) THEN\n"
              "    NEW." +
              table.Key().name + " = GEN_ID(" + table.generator +
              ", 1);\n"
              "END"};
}

Trigger TrimTrigger(const std::string& name, const std::string& table, const std::string& event,
                    const std::string& column) {
  return {name, table, event,
          "AS\n"
          "BEGIN\n"
          "  /* Наименования хранятся без пробелов по краям */\n"
          "  NEW." +
              column + " = TRIM(NEW." + column +
              ");\n"
              "END"};
}

// `row` is the record the key is read from. An AFTER DELETE trigger has to pass "OLD", because a
// deleted row has no NEW values; the update trigger passes "NEW".
Trigger AuditTrigger(const std::string& name, const std::string& table, const std::string& event,
                     const std::string& key, const std::string& action, const std::string& row) {
  return {name, table, event,
          "AS\n"
          "BEGIN\n"
          "  INSERT INTO AUDIT_LOG (LOG_ID, TABLE_NAME, KEY_ID, ACTION, CHANGED_AT, USER_NAME)\n"
          "  VALUES (GEN_ID(GEN_AUDIT_LOG_ID, 1), '" +
              table + "', " + row + "." + key + ", '" + action +
              "', CURRENT_TIMESTAMP, CURRENT_USER);\n"
              "END"};
}

// Both forms use the same names, tables and events, so an 8.0 entry can alter its 7.x counterpart
// in place. With v80 set, each body gains one passage enclosed in marker lines. For example, a
// DOC_LINES row with quantity 2, price 50 and no VAT rate gets AMOUNT 100 in both forms, and in
// 8.0 also VAT_SUM 100 * 20 / 100 = 20.
std::vector<Trigger> BusinessTriggers(bool v80) {
  const std::string mark = std::string("  ") + kMarker + "\n";
  return {
      {"COUNTERPARTIES_BIU", "COUNTERPARTIES", "BEFORE INSERT OR UPDATE",
       "AS\n"
       "BEGIN\n"
       "  NEW.NAME = TRIM(NEW.NAME);\n" +
           (v80 ? mark +
                      "  IF (NEW.INN IS NOT NULL AND CHAR_LENGTH(NEW.INN) NOT IN (10, 12)) THEN\n"
                      "    EXCEPTION E_NAMED_EXCEPTION 'ИНН должен состоять из 10 или 12 цифр';\n" +
                      mark
                : std::string()) +
           "END"},
      {"CONTRACTS_BIU", "CONTRACTS", "BEFORE INSERT OR UPDATE",
       "AS\n"
       "BEGIN\n"
       "  IF (NEW.VALID_TILL < NEW.CONTRACT_DATE) THEN NEW.VALID_TILL = NULL;\n" +
           (v80 ? mark + "  IF (NEW.STATUS IS NULL) THEN NEW.STATUS = 0;\n" + mark : std::string()) +
           "END"},
      {"DOCUMENTS_BU", "DOCUMENTS", "BEFORE UPDATE",
       "AS\n"
       "BEGIN\n"
       "  /* Проведённый документ менять нельзя */\n"
       "  IF (OLD.STATUS = 2 AND NEW.STATUS = 2 AND NEW.TOTAL_SUM <> OLD.TOTAL_SUM) THEN\n"
       "    EXCEPTION E_NAMED_EXCEPTION 'Документ проведён; изменение суммы невозможно';\n" +
           (v80 ? mark +
                      "  IF (NEW.STATUS IS DISTINCT FROM OLD.STATUS) THEN\n"
                      "    INSERT INTO AUDIT_LOG (LOG_ID, TABLE_NAME, KEY_ID, ACTION, CHANGED_AT, "
                      "USER_NAME)\n"
                      "    VALUES (GEN_ID(GEN_AUDIT_LOG_ID, 1), 'DOCUMENTS', NEW.DOC_ID, 'STATUS', "
                      "CURRENT_TIMESTAMP, CURRENT_USER);\n" +
                      mark
                : std::string()) +
           "END"},
      {"DOC_LINES_BIU", "DOC_LINES", "BEFORE INSERT OR UPDATE",
       "AS\n"
       "BEGIN\n"
       "  NEW.AMOUNT = NEW.QUANTITY * NEW.PRICE;\n" +
           (v80 ? mark + "  NEW.VAT_SUM = NEW.AMOUNT * COALESCE(NEW.VAT_RATE, 20) / 100; -- НДС сверху\n" +
                      mark
                : std::string()) +
           "END"},
      {"USERS_BIU", "USERS", "BEFORE INSERT OR UPDATE",
       "AS\n"
       "BEGIN\n"
       "  NEW.LOGIN = LOWER(TRIM(NEW.LOGIN));\n" +
           (v80 ? mark + "  IF (NEW.IS_BLOCKED IS NULL) THEN NEW.IS_BLOCKED = 0;\n" + mark
                : std::string()) +
           "END"},
  };
}

}  // namespace

std::string Trigger::CreateStatement() const {
  return "CREATE TRIGGER " + name + " FOR " + table + "\nACTIVE " + event + " POSITION 0\n" + body;
}

// The table is left out because ALTER TRIGGER cannot move a trigger to another table.
std::string Trigger::AlterStatement() const {
  return "ALTER TRIGGER " + name + "\nACTIVE " + event + " POSITION 0\n" + body;
}

std::vector<Trigger> TriggersOf7x() {
  std::vector<Trigger> all;
  // A table without a generator gets no key trigger, as GEN_ID would have nothing to draw from.
  for (const auto& table : VelmoraTables())
    if (!table.generator.empty()) all.push_back(KeyTrigger(table));
  all.push_back(TrimTrigger("SECTIONS_BU", "SECTIONS", "BEFORE UPDATE", "NAME"));
  all.push_back(TrimTrigger("CLASSES_BU", "CLASSES", "BEFORE UPDATE", "NAME"));
  all.push_back(TrimTrigger("EMPLOY_BU", "EMPLOY", "BEFORE UPDATE", "LAST_NAME"));
  all.push_back(TrimTrigger("PARAM_DATA_BIU", "PARAM_DATA", "BEFORE INSERT OR UPDATE", "CODE"));
  all.push_back(AuditTrigger("PARTS_AU", "PARTS", "AFTER UPDATE", "PARTNO", "U", "NEW"));
  all.push_back(AuditTrigger("STANDARD_SIZES_AD", "STANDARD_SIZES", "AFTER DELETE", "SS_ID", "D", "OLD"));
  for (auto& t : BusinessTriggers(false)) all.push_back(t);
  return all;
}

std::vector<Trigger> ChangedTriggersOf80() { return BusinessTriggers(true); }

// These names repeat what the builders above produce: "_BI" is the suffix KeyTrigger adds, the
// others are trim triggers. A trigger renamed there must be renamed here too, or the ALTER TRIGGER
// made from this list names one that does not exist.
std::vector<std::string> DataHalfTriggers() {
  return {"SECTIONS_BI",       "SECTIONS_BU", "CLASSES_BI",       "CLASSES_BU",     "SECTION_CLASS_BI",
          "EMPLOY_BI",         "EMPLOY_BU",   "PARAM_DATA_BIU",   "MOMENT_DATA_BI", "MOMENT_DATA_ITEMS_BI",
          "REELING_PARAMS_BI", "PARTS_BI",    "STANDARD_SIZES_BI"};
}

// These are the two audit triggers. While active, they add a row to AUDIT_LOG for each updated
// part or deleted standard size.
std::vector<OwnTableTrigger> OwnTableTriggers() {
  return {{"PARTS", "PARTS_AU"}, {"STANDARD_SIZES", "STANDARD_SIZES_AD"}};
}

}  // namespace sample
