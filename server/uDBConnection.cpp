#include "server/uDBConnection.h"

#include "core/Errors.h"
#include "core/SecretText.h"
#include "fbclient/ClientText.h"
#include "fbclient/ParameterBlock.h"
#include "fbclient/StatusVector.h"

namespace updater {
namespace {

constexpr const char* kConnectionCharacterSet = "WIN1251";
constexpr std::uint32_t kSqlDialect = 3;

bool IsBlank(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}

// The library the connection layer loads. Only the name is kept between
// operations: a loaded library is tied to the platform it came through,
// which need not outlive the operation.
std::string& ChosenClientLibrary() {
  static auto* fileName = new std::string;
  return *fileName;
}

}  // namespace

void CheckConnectParams(const std::string& clientLibrary, const std::string& database,
                        const std::string& userName, const std::string& password) {
  if (IsBlank(clientLibrary)) throw GeneralError("Не задана клиентская библиотека!");
  if (IsBlank(database)) throw GeneralError("Не задана база данных!");
  if (IsBlank(userName)) throw GeneralError("Не задано имя пользователя!");
  if (IsBlank(password)) throw GeneralError("Не задан пароль!");
}

TDatabaseParts SplitDatabaseString(const std::string& database) {
  if (database.size() > 2 && database[1] == ':' && database.find(':', 2) == std::string::npos) {
    return {"", database, TDatabaseKind::Local};
  }
  if (database.find("\\\\") != std::string::npos) {
    const std::string rest = database.size() > 2 ? database.substr(2) : std::string();
    const auto cut = rest.find('\\');
    if (cut == std::string::npos) return {rest, "", TDatabaseKind::NamedPipe};
    return {rest.substr(0, cut), rest.substr(cut + 1), TDatabaseKind::NamedPipe};
  }
  if (const auto at = database.find('@'); at != std::string::npos) {
    return {database.substr(0, at), database.substr(at + 1), TDatabaseKind::Spx};
  }
  if (const auto colon = database.find(':'); colon != std::string::npos) {
    return {database.substr(0, colon), database.substr(colon + 1), TDatabaseKind::TcpIp};
  }
  return {"", database, TDatabaseKind::Local};
}

void UseClientLibrary(const std::string& fileName) { ChosenClientLibrary() = fileName; }

TDBConnection::TDBConnection(platform::Env& env, std::string database, std::string userName,
                             std::string password, std::string roleName)
    : env_(env),
      database_(std::move(database)),
      userName_(std::move(userName)),
      password_(std::move(password)),
      roleName_(std::move(roleName)) {}

TDBConnection::~TDBConnection() {
  try {
    Detach();
  } catch (const GeneralError&) {
    // A detach that fails in a destructor has nobody to tell; the server
    // drops the attachment when the client goes.
  }
  WipeText(password_);
}

void TDBConnection::Attach() {
  if (Attached()) return;
  // The library is held by the attachment, so that choosing another one
  // meanwhile cannot pull it away from under an open handle.
  if (IsBlank(ChosenClientLibrary())) throw GeneralError("Не задана клиентская библиотека!");
  library_ = std::make_shared<fbclient::FbClientLibrary>(env_.libraries, ChosenClientLibrary());
  const SecretText password(fbclient::ToClientText(password_));
  fbclient::ParameterBlock dpb;
  dpb.Byte(isc_dpb_version1);
  dpb.String(isc_dpb_user_name, fbclient::ToClientText(userName_))
      .String(isc_dpb_password, password.Text());
  if (!roleName_.empty()) dpb.String(isc_dpb_sql_role_name, fbclient::ToClientText(roleName_));
  dpb.String(isc_dpb_lc_ctype, kConnectionCharacterSet).Number(isc_dpb_sql_dialect, kSqlDialect);

  const std::string database = fbclient::ToClientText(database_);
  if (database.size() > 0x7FFF) throw GeneralError("Слишком длинная строка базы данных.");
  fbclient::StatusVector status{};
  isc_db_handle handle = 0;
  library_->Api().isc_attach_database(status, static_cast<short>(database.size()), database.c_str(),
                                      &handle, static_cast<short>(dpb.Length()), dpb.Data());
  if (fbclient::HasError(status)) {
    const std::string text = fbclient::StatusText(library_->Api(), status);
    const ISC_STATUS code = fbclient::ErrorCode(status);
    library_.reset();
    throw fbclient::DatabaseError(text, code);
  }
  handle_ = handle;
}

void TDBConnection::Detach() {
  if (!Attached()) return;
  fbclient::StatusVector status{};
  library_->Api().isc_detach_database(status, &handle_);
  // A refused detach (a transaction still open, the network gone for a
  // moment) leaves the attachment in place: it stays known, so that a later
  // Detach, or the destructor, can still end it.
  fbclient::RaiseOnError(library_->Api(), status);
  handle_ = 0;
  library_.reset();
}

}  // namespace updater
