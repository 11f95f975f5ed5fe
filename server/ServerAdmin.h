#pragma once

// The administration calls on the application's database: who is attached,
// forced shutdown and return online. Each call checks its parameters,
// works, and releases everything it opened before it returns, also when it
// fails; failures raise GeneralError (fbclient::DatabaseError with the
// server's text for the server's refusals).

#include <optional>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "server/ServerMode.h"

namespace updater {

// Wait after the shutdown request, still attached to the service manager.
inline constexpr std::uint32_t kShutdownSettleMs = 2000;
// How long a started server may take to accept connections: longer than
// Linux keeps the orphaned connection of an ended process (60 s).
inline constexpr std::uint32_t kServerAnswerWaitMs = 120000;

// Another attachment to the database, as the server's monitoring tables
// give it.
struct AttachedUser {
  std::string userName;
  // The client's host ("127.0.0.1", "::1"), without the port that Firebird
  // 3 and later append; empty where the server gives none (a local or
  // embedded attachment).
  std::string address;
  bool operator==(const AttachedUser&) const = default;
};

// "CLERK (127.0.0.1)", or "CLERK" without an address: how the question,
// the check and the report name an attachment.
std::string AttachedUserText(const AttachedUser& user);

// Why a list came from isc_info_user_names: what the log and the check say.
inline constexpr const char* kWithoutMonitoringText =
    "the server has no MON$ATTACHMENTS (before Firebird 2.1): the users are those of "
    "isc_info_user_names, without hosts";

// Fills users with the database's other attachments, one entry per
// attachment in the order they were made, read from MON$ATTACHMENTS
// (Firebird 2.1 and later): every attachment but this call's own and the
// server's system attachments, whatever the server's mode, and a client
// with the caller's user name too. users is changed only when the request
// succeeded.
//
// A server that does not know the table (before 2.1) is asked for
// isc_info_user_names instead, less the first entry under userName;
// withoutMonitoring, where given, then gets kWithoutMonitoringText, and is
// cleared otherwise. Any other refusal of the query is an error, not a
// reason to ask otherwise.
void GetAttachedUsers(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                      const std::string& userName, const std::string& password, const std::string& roleName,
                      std::vector<AttachedUser>& users, std::string* withoutMonitoring = nullptr);

// The mode the server reports for itself (RDB$CONFIG, Firebird 4.0 and
// later); none from a server before 4.0.
std::optional<ReportedServerMode> GetReportedServerMode(platform::Env& env,
                                                        const std::string& clientLibrary,
                                                        const std::string& database,
                                                        const std::string& userName,
                                                        const std::string& password);

// Attaches to the service manager of the database's server until the
// server answers, for at most timeoutMs, and detaches again; returns
// whether it answered. A refusal (a wrong password, say) is an answer too:
// only the network error of a server that does not listen yet is waited
// out, a second apart. A service that reports running may not listen yet:
// Firebird 3.0's Classic listener cannot bind its port while a connection
// of the processes the stop ended lingers.
bool WaitUntilServerAnswers(platform::Env& env, const std::string& clientLibrary,
                            const std::string& database, const std::string& userName,
                            const std::string& password, std::uint32_t timeoutMs);

void SetDatabaseShutdown(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                         const std::string& userName, const std::string& password);

void SetDatabaseOnline(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                       const std::string& userName, const std::string& password);

}  // namespace updater
