#pragma once

#include <string>
#include <vector>

namespace sample {

// The marker comment that brackets single changes in the update script.
inline constexpr const char* kMarker = "/*vlm__*/";

// A stored procedure of one database version.
struct Procedure {
  std::string name;
  std::string parameters;  // "(A INTEGER, B DATE)" or empty
  std::string returns;     // "RETURNS (X INTEGER)" or empty
  std::string body;        // from AS to the closing END

  std::string Header() const;           // name, parameters and returns
  std::string Definition() const;       // the header and the body
  std::string EmptyDefinition() const;  // the header and "AS BEGIN EXIT; END"
};

// A procedure whose parameter list changes in 8.0, and those calling it.
struct SignatureChange {
  std::string target;
  std::vector<std::string> dependants;
};

// Procedures of the 7.x database in creation order (a callee before callers).
std::vector<Procedure> ProceduresOf7x();

// The 8.0 definition of a procedure that exists in 8.0.
Procedure ProcedureOf80(const std::string& name);

// What the update does with the procedures.
std::vector<std::string> DroppedProcedures();
std::vector<SignatureChange> FirstPassChanges();
std::vector<SignatureChange> SecondPassChanges();
std::vector<std::string> ChangedProcedures();  // altered with a full body, signature kept
std::vector<std::string> NewProcedures();
std::string NewProcedureDescription(const std::string& name);  // Russian, for COMMENT ON

// GRANT statements (without terminator) of the update: rights of procedures
// on tables and procedures, then EXECUTE on the new procedures for the roles.
std::vector<std::string> UpdateGrants();
std::vector<std::string> ApplicationRoles();

}  // namespace sample
