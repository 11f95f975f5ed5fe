#pragma once

// What a statement is to the executor: one of the script commands it carries
// out itself, or SQL for the server; and whether SQL is plain DML that may
// run merged with its neighbours.

#include <string>
#include <string_view>

#include "scriptexec/StatementSplitter.h"

namespace scriptexec {

enum class CommandKind {
  kSql,            // for the server
  kSetTerm,        // done by the splitter
  kSetNames,       // argument: the character set
  kSetSqlDialect,  // argument: 1, 2 or 3
  kSetAutoDdl,     // argument: ON, OFF, or empty for a toggle
  kCommit,
  kRollback,
  kReconnect,
  kInvalid,  // a malformed command; argument: why (UTF-8)
};

struct Command {
  CommandKind kind = CommandKind::kSql;
  std::string argument;
};

Command ClassifyStatement(const Statement& statement);

// True when the statement changes metadata by its first words (CREATE,
// ALTER, DROP, RECREATE, COMMENT, GRANT, REVOKE, DECLARE, SET STATISTICS):
// the statements the server takes as DDL.
bool IsDdl(std::string_view text);

// INSERT ... VALUES, UPDATE (also UPDATE OR INSERT) or DELETE on a user table
// (not RDB$, MON$, SEC$), with no SELECT, RETURNING, parameter or variable
// in it: such statements mean the same inside an EXECUTE BLOCK, so they can
// run there together. Gives the number of contexts the statement takes in a
// block at most (the server allows 255 per request), 0 when it is not plain
// DML.
int PlainDmlContexts(std::string_view text);

}  // namespace scriptexec
