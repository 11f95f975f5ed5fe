/*
 * Gives the tests their access to a live Firebird server: attachments, databases and users, plus
 * ports to probe. The server calls go through the one function table of TestApi(), and a failed
 * call's status vector is turned into an exception, except while a RawAttachment is being
 * detached. TestUser is built on RawAttachment and opens a short one as SYSDBA to create its user
 * and another to drop it. TestDatabase has no database to attach to yet, so it calls the API
 * directly.
 */
#include "tests/firebird/FirebirdTestServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "core/Errors.h"
#include "fbclient/ParameterBlock.h"
#include "fbclient/StatusVector.h"
#include "platform/posix/PosixDynamicLibraries.h"

namespace updater::fbtest {
namespace {

// A literal inside single quotes in SQL.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A quote inside a literal is written twice, so o'k comes out as 'o''k' instead of ending the
    // literal early.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

bool WaitForPort(int port, bool answers, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The probe comes before the deadline check, so a timeout of 0 still looks once, and a wait may
  // overrun by one sleep and one probe.
  while (servicetool::PortAnswers(port) != answers) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

const fbclient::FbApi& TestApi() {
  // Neither object is ever deleted, so the returned table stays valid for destructors that run
  // late at program exit.
  static auto* libraries = new platform::PosixDynamicLibraries;
  static auto* library = new fbclient::FbClientLibrary(*libraries, kClientLibrary);
  return library->Api();
}

RawAttachment::RawAttachment(const std::string& database, const std::string& user,
                             const std::string& password) {
  fbclient::ParameterBlock dpb;
  // The version byte has to open the block; the items follow it.
  dpb.Byte(isc_dpb_version1).String(isc_dpb_user_name, user).String(isc_dpb_password, password);
  fbclient::StatusVector status{};
  // The handle must be 0 going in. If the attach fails, the constructor throws and the destructor
  // does not run.
  TestApi().isc_attach_database(status, static_cast<short>(database.size()), database.c_str(), &handle_,
                                static_cast<short>(dpb.Length()), dpb.Data());
  fbclient::RaiseOnError(TestApi(), status);
}

RawAttachment::~RawAttachment() {
  fbclient::StatusVector status{};
  // The status is not looked at, because a destructor must not throw.
  if (handle_ != 0) TestApi().isc_detach_database(status, &handle_);
}

void RawAttachment::Execute(const std::string& sql) {
  const fbclient::FbApi& api = TestApi();
  fbclient::StatusVector status{};
  isc_tr_handle transaction = 0;
  api.isc_start_transaction(status, &transaction, 1, &handle_, 0, nullptr);
  fbclient::RaiseOnError(api, status);
  // Length 0 means the statement ends at its null byte; 3 is the SQL dialect.
  api.isc_dsql_execute_immediate(status, &handle_, &transaction, 0, sql.c_str(), 3, nullptr);
  if (fbclient::HasError(status)) {
    // The text is taken first and the rollback gets a vector of its own, so the statement's error
    // survives. Without the rollback the open transaction would block the detach.
    const std::string text = fbclient::StatusText(api, status);
    fbclient::StatusVector ignored{};
    api.isc_rollback_transaction(ignored, &transaction);
    throw GeneralError(text);
  }
  // Firebird carries out much of a DDL statement at commit, so errors can still turn up here.
  api.isc_commit_transaction(status, &transaction);
  fbclient::RaiseOnError(api, status);
}

TestDatabase::TestDatabase(std::string serverPrefix)
    : serverPrefix_(std::move(serverPrefix)), folder_("velmora-fbdb-"), path_(folder_.In("test.fdb")) {
  const fbclient::FbApi& api = TestApi();
  const std::string sql = "CREATE DATABASE " + Quoted(DatabaseString()) + " USER 'SYSDBA' PASSWORD " +
                          Quoted(TestPassword()) + " DEFAULT CHARACTER SET WIN1251";
  fbclient::StatusVector status{};
  isc_db_handle database = 0;
  isc_tr_handle transaction = 0;
  // CREATE DATABASE runs with both handles 0 and hands back an attachment to the new database,
  // which is closed right after.
  api.isc_dsql_execute_immediate(status, &database, &transaction, 0, sql.c_str(), 3, nullptr);
  fbclient::RaiseOnError(api, status);
  api.isc_detach_database(status, &database);
  fbclient::RaiseOnError(api, status);
}

TestDatabase::~TestDatabase() = default;

TestUser::TestUser(const std::string& database, const std::string& namePrefix) : database_(database) {
  std::random_device random;
  // The name goes into the SQL unquoted, so the prefix must be a plain identifier. Prefix T could
  // give T_4211_90817.
  name_ = namePrefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(random() % 100000u);
  password_ = "V" + std::to_string(random() % 1000000000u);
  RawAttachment admin(database_, "SYSDBA", TestPassword());
  // "OR ALTER" takes over a user left by an interrupted run. (A failed DROP
  // USER would leave an internal SYSDBA attachment to the database.)
  admin.Execute("CREATE OR ALTER USER " + name_ + " PASSWORD " + Quoted(password_));
}

TestUser::~TestUser() {
  // An exception leaving a destructor would end the whole test program, so it is reported as a
  // test failure instead.
  try {
    RawAttachment admin(database_, "SYSDBA", TestPassword());
    admin.Execute("DROP USER " + name_);
  } catch (const GeneralError& error) {
    ADD_FAILURE() << "could not drop the test user " << name_ << ": " << error.Message();
  }
}

RefusingPort::RefusingPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket_ < 0) throw GeneralError("cannot open a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // sin_port is still 0, so the kernel picks a free port, and getsockname tells which one.
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(socket_);
    throw GeneralError("cannot bind a port on localhost");
  }
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { ::close(socket_); }

}  // namespace updater::fbtest
