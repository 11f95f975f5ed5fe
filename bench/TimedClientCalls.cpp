/*
 * Counts and times calls into the Firebird client library by handing out wrapper functions in
 * place of the entry points a caller looks up. Symbol stores the real address in a static and
 * returns the wrapper's; when called, the wrapper starts a Timer, forwards its arguments and adds
 * the elapsed time to its group's row. The real addresses, the table and the unload total are
 * shared by the whole process, so they are not tied to one TimedClientLibraries object.
 */
#include "bench/TimedClientCalls.h"

#include <chrono>
#include <cstdarg>
#include <cstdlib>

#include <ibase.h>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Indexed by the CallGroup value: kExecute is 1, so its calls add up in g_figures[1].
CallTable g_figures;
double g_unloadSeconds = 0;

// Times its own scope: the clock starts as the object is built, and the destructor books one call
// and the elapsed seconds, whatever status the call returned.
class Timer {
 public:
  explicit Timer(CallGroup group) : figures_(g_figures[static_cast<std::size_t>(group)]) {}
  ~Timer() {
    ++figures_.calls;
    figures_.seconds += std::chrono::duration<double>(Clock::now() - start_).count();
  }

 private:
  CallFigures& figures_;
  Clock::time_point start_ = Clock::now();
};

// One timed stand-in per entry point, keeping the real one.
template <typename Function, int Id>
struct Timed;

// Splits a function pointer type into result and arguments, so that Call has exactly the signature
// the caller casts to. Id keeps the statics apart: commit and rollback have the same type, and
// without it the second lookup would overwrite the first one's pointer.
template <typename Result, typename... Args, int Id>
struct Timed<Result (*)(Args...), Id> {
  static inline Result (*real)(Args...) = nullptr;
  static inline CallGroup group = CallGroup::kExecute;
  static Result Call(Args... args) {
    Timer timer(group);
    // The result is computed before timer is destroyed, so the whole call is measured.
    return real(args...);
  }
  static void* Wrap(void* symbol, CallGroup callGroup) {
    // Set before the address of Call is handed out, since Call goes through this pointer. Another
    // lookup of the same name replaces it.
    real = reinterpret_cast<Result (*)(Args...)>(symbol);
    group = callGroup;
    return reinterpret_cast<void*>(&Call);
  }
};

// The one variadic entry point, as the executor calls it: one database.
decltype(&::isc_start_transaction) g_realStart = nullptr;
ISC_STATUS StartTransaction(ISC_STATUS* status, isc_tr_handle* transaction, short count, ...) {
  // A variadic call cannot be forwarded as it stands. Only one database's handle, length and
  // parameter block are read below, so any other count stops the process.
  if (count != 1) std::abort();
  va_list args;
  va_start(args, count);
  isc_db_handle* database = va_arg(args, isc_db_handle*);
  const int length = va_arg(args, int);
  const char* block = va_arg(args, const char*);
  va_end(args);
  // Started after the arguments are unpacked, so only the real call is timed.
  Timer timer(CallGroup::kTransaction);
  return g_realStart(status, transaction, 1, database, length, block);
}

template <int Id, typename Function>
void* Wrap(void* symbol, CallGroup group) {
  return Timed<Function, Id>::Wrap(symbol, group);
}

}  // namespace

const char* CallGroupName(CallGroup group) {
  switch (group) {
    case CallGroup::kPrepare: return "prepare and statement info";
    case CallGroup::kExecute: return "execute, execute immediate, fetch";
    case CallGroup::kDescribe: return "describe parameters and columns";
    case CallGroup::kTransaction: return "start, commit, rollback";
    case CallGroup::kStatementHandle: return "allocate and free statements";
    case CallGroup::kServerRequest: return "attachments, database info, service requests";
    case CallGroup::kCount: break;
  }
  // Reached for kCount, which is the table's size and not a group.
  return "";
}

void* TimedClientLibraries::Symbol(updater::platform::Handle library, const std::string& name) {
  void* symbol = real_.Symbol(library, name);
  // A missing entry point stays null for the caller; a wrapper here would look like a found symbol
  // and then call through null.
  if (!symbol) return symbol;
  using G = CallGroup;
  if (name == "isc_start_transaction") {
    g_realStart = reinterpret_cast<decltype(g_realStart)>(symbol);
    return reinterpret_cast<void*>(&StartTransaction);
  }
  // The header's declaration is used only for its type, inside decltype, so this needs no link to
  // the client library. Each name needs its own number.
  if (name == "isc_dsql_prepare") return Wrap<1, decltype(&::isc_dsql_prepare)>(symbol, G::kPrepare);
  if (name == "isc_dsql_sql_info") return Wrap<2, decltype(&::isc_dsql_sql_info)>(symbol, G::kPrepare);
  if (name == "isc_dsql_execute") return Wrap<3, decltype(&::isc_dsql_execute)>(symbol, G::kExecute);
  if (name == "isc_dsql_execute2") return Wrap<4, decltype(&::isc_dsql_execute2)>(symbol, G::kExecute);
  if (name == "isc_dsql_execute_immediate") {
    return Wrap<5, decltype(&::isc_dsql_execute_immediate)>(symbol, G::kExecute);
  }
  if (name == "isc_dsql_fetch") return Wrap<6, decltype(&::isc_dsql_fetch)>(symbol, G::kExecute);
  if (name == "isc_dsql_describe") return Wrap<7, decltype(&::isc_dsql_describe)>(symbol, G::kDescribe);
  if (name == "isc_dsql_describe_bind") {
    return Wrap<8, decltype(&::isc_dsql_describe_bind)>(symbol, G::kDescribe);
  }
  if (name == "isc_commit_transaction") {
    return Wrap<9, decltype(&::isc_commit_transaction)>(symbol, G::kTransaction);
  }
  if (name == "isc_rollback_transaction") {
    return Wrap<10, decltype(&::isc_rollback_transaction)>(symbol, G::kTransaction);
  }
  if (name == "isc_dsql_allocate_statement") {
    return Wrap<11, decltype(&::isc_dsql_allocate_statement)>(symbol, G::kStatementHandle);
  }
  if (name == "isc_dsql_free_statement") {
    return Wrap<12, decltype(&::isc_dsql_free_statement)>(symbol, G::kStatementHandle);
  }
  if (name == "isc_attach_database") {
    return Wrap<13, decltype(&::isc_attach_database)>(symbol, G::kServerRequest);
  }
  if (name == "isc_detach_database") {
    return Wrap<14, decltype(&::isc_detach_database)>(symbol, G::kServerRequest);
  }
  if (name == "isc_database_info") {
    return Wrap<15, decltype(&::isc_database_info)>(symbol, G::kServerRequest);
  }
  if (name == "isc_service_attach") {
    return Wrap<16, decltype(&::isc_service_attach)>(symbol, G::kServerRequest);
  }
  if (name == "isc_service_detach") {
    return Wrap<17, decltype(&::isc_service_detach)>(symbol, G::kServerRequest);
  }
  if (name == "isc_service_start") {
    return Wrap<18, decltype(&::isc_service_start)>(symbol, G::kServerRequest);
  }
  if (name == "isc_service_query") {
    return Wrap<19, decltype(&::isc_service_query)>(symbol, G::kServerRequest);
  }
  // Names not listed above get the real address and are not counted.
  return symbol;
}

void TimedClientLibraries::Unload(updater::platform::Handle library) {
  const auto start = Clock::now();
  real_.Unload(library);
  // Adds up over all unloads since the last Reset, apart from the call table.
  g_unloadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
}

const CallTable& TimedClientLibraries::Figures() { return g_figures; }

double TimedClientLibraries::UnloadSeconds() { return g_unloadSeconds; }

void TimedClientLibraries::Reset() {
  // Clears the table in place, so a reference from Figures stays valid and shows zeros. Wrappers
  // already handed out keep working, as their real pointers are untouched.
  g_figures = {};
  g_unloadSeconds = 0;
}

}  // namespace bench
