/*
 * Loads the Firebird client library and fills the FbApi table, or throws with nothing left loaded.
 * The constructor loads the file, looks up the entry points in turn and gives up at the first one
 * missing; the destructor unloads. The DynamicLibraries object is held by reference, so it must
 * outlive this one.
 */
#include "fbclient/FbClientLibrary.h"

#include "core/Errors.h"

namespace updater::fbclient {
namespace {

// Casting from the loader's void* to a function pointer is conditionally
// supported; every platform the updater runs on supports it.
template <typename Fn>
bool Resolve(platform::DynamicLibraries& libraries, platform::Handle handle, const char* name, Fn& target) {
  void* symbol = libraries.Symbol(handle, name);
  // Fn is deduced from the table member, so the symbol gets that member's exact type without it
  // being spelled out.
  target = reinterpret_cast<Fn>(symbol);
  return symbol != nullptr;
}

}  // namespace

FbClientLibrary::FbClientLibrary(platform::DynamicLibraries& libraries, const std::string& fileName)
    : libraries_(libraries), fileName_(fileName) {
  handle_ = libraries_.Load(fileName_);
  if (handle_ == platform::kNoHandle) {
    const std::string reason = libraries_.LastError();
    throw GeneralError("Не найдена клиентская библиотека Firebird \"" + fileName_ + "\"" +
                       (reason.empty() ? std::string(".") : ": " + reason));
  }

  // Keeps the first name that was not found; once it is set, the remaining lookups are skipped.
  const char* missing = nullptr;
  auto need = [&](const char* name, auto& target) {
    if (!missing && !Resolve(libraries_, handle_, name, target)) missing = name;
  };
// One name serves as both lookup string and member: isc_sqlcode becomes need("isc_sqlcode",
// api_.isc_sqlcode), so the two cannot drift apart.
#define UPDATER_FB_ENTRY(name) need(#name, api_.name)
  UPDATER_FB_ENTRY(isc_attach_database);
  UPDATER_FB_ENTRY(isc_detach_database);
  UPDATER_FB_ENTRY(isc_database_info);
  UPDATER_FB_ENTRY(isc_drop_database);
  UPDATER_FB_ENTRY(isc_service_attach);
  UPDATER_FB_ENTRY(isc_service_start);
  UPDATER_FB_ENTRY(isc_service_query);
  UPDATER_FB_ENTRY(isc_service_detach);
  UPDATER_FB_ENTRY(fb_interpret);
  UPDATER_FB_ENTRY(isc_sqlcode);
  UPDATER_FB_ENTRY(isc_sql_interprete);
  UPDATER_FB_ENTRY(isc_start_transaction);
  UPDATER_FB_ENTRY(isc_start_multiple);
  UPDATER_FB_ENTRY(isc_commit_transaction);
  UPDATER_FB_ENTRY(isc_commit_retaining);
  UPDATER_FB_ENTRY(isc_rollback_transaction);
  UPDATER_FB_ENTRY(isc_rollback_retaining);
  UPDATER_FB_ENTRY(isc_dsql_allocate_statement);
  UPDATER_FB_ENTRY(isc_dsql_alloc_statement2);
  UPDATER_FB_ENTRY(isc_dsql_prepare);
  UPDATER_FB_ENTRY(isc_dsql_describe);
  UPDATER_FB_ENTRY(isc_dsql_describe_bind);
  UPDATER_FB_ENTRY(isc_dsql_execute);
  UPDATER_FB_ENTRY(isc_dsql_execute2);
  UPDATER_FB_ENTRY(isc_dsql_execute_immediate);
  UPDATER_FB_ENTRY(isc_dsql_fetch);
  UPDATER_FB_ENTRY(isc_dsql_free_statement);
  UPDATER_FB_ENTRY(isc_dsql_sql_info);
  UPDATER_FB_ENTRY(isc_vax_integer);
  UPDATER_FB_ENTRY(isc_portable_integer);
#undef UPDATER_FB_ENTRY

  if (missing) {
    // A constructor that throws never gets its destructor run, so the library has to be unloaded
    // here.
    libraries_.Unload(handle_);
    handle_ = platform::kNoHandle;
    throw GeneralError("В клиентской библиотеке Firebird \"" + fileName_ + "\" нет функции " + missing +
                       ".");
  }
}

FbClientLibrary::~FbClientLibrary() {
  if (handle_ != platform::kNoHandle) libraries_.Unload(handle_);
}

}  // namespace updater::fbclient
