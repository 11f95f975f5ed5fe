#pragma once

// A Firebird server and its script executor for the simulated machine.
//
// The client library ("fbclient.dll" by default) and the executor library
// (the name the script runner loads, beside the executable) are registered
// in the machine's libraries. Their entry points speak to this one server:
// it serves while its service runs, knows one database file, checks the
// SYSDBA password, answers the query of the other attachments from
// MON$ATTACHMENTS (and isc_info_user_names as Firebird 4.0.6 and later
// give it, each name once), and takes the shutdown and
// online requests as the real server does (refusing a database that is
// already in the requested mode with its own words). A script run attaches,
// appends one record per statement it applies to the database file (so a
// rollback has real bytes to restore) and can be made to fail at a chosen
// statement.
//
// The server is another process: it reads and writes the database file
// directly, not through the machine's platform calls, and holds the file
// open while anybody is attached and the service runs.
//
// The library entry points carry no context; they reach the one server
// that exists at a time. Creating a second one while another lives throws.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/SimMachine.h"

namespace updater::test {

inline constexpr const char* kSimClientLibrary = "fbclient.dll";
inline constexpr const char* kSimPassword = "masterkey";
// The server's own words for a database already in the requested mode.
inline constexpr const char* kAlreadyInModeText = "Target shutdown mode is invalid for database";

class SimFirebird {
 public:
  // databasePath: the database file as the database string names it.
  SimFirebird(platform::sim::SimMachine& machine, std::string serviceName, std::string databasePath);
  ~SimFirebird();
  SimFirebird(const SimFirebird&) = delete;
  SimFirebird& operator=(const SimFirebird&) = delete;

  // Others attached to the database, by user name, oldest first; local
  // attachments, without an address.
  std::vector<std::string> otherUsers;
  std::string password = kSimPassword;
  bool shutDown = false;
  // Requests of these kinds are refused with the text ("" = accepted).
  std::string shutdownFailure;
  std::string onlineFailure;
  // The statement (from 1) that fails in a script run; 0: none.
  int failingStatement = 0;
  std::string statementFailureMessage = "Table unknown\r\nVERSION_GATE\r\nAt line 1, column 15";

  // What the server was asked, in order: "users" (the query of the other
  // attachments), "users info" (isc_info_user_names), "shutdown", "online",
  // "script", refused ones with " refused".
  std::vector<std::string> requests;
  // Attachments and service-manager attachments not yet detached,
  // transactions not yet ended, statements not yet dropped, and the
  // executor connections not yet closed.
  int OpenAttachments() const {
    return attachments_ + serviceAttachments_ + transactions_ + statements_ + scriptConnections_;
  }
  // How long each statement of a script run takes on the machine's clock.
  std::uint32_t statementMs = 0;
  // Statements that script runs applied to the database file so far.
  int appliedStatements = 0;

  // The client library is found under this name too, as a profile of
  // the real platform names it.
  void AlsoServeClientLibrary(const std::string& name);

  bool Serving() const;
  const std::string& DatabasePath() const { return databasePath_; }
  // The record a script run appends for a statement.
  static std::string StatementRecord(int number, const std::string& statement);

 private:
  friend struct SimFirebirdAccess;

  platform::sim::SimMachine& machine_;
  std::string serviceName_;
  std::string databasePath_;
  int attachments_ = 0;
  int serviceAttachments_ = 0;
  int scriptConnections_ = 0;
  int transactions_ = 0;
  int statements_ = 0;
};

}  // namespace updater::test
