/*
 * Holds a table of pointers to functions of the Firebird client library, so that they can be
 * called from a library loaded at run time. Each type is taken by decltype from the declaration in
 * ibase.h, which does not itself make the program link to the function. Nothing is loaded here:
 * the pointers start as null, and FbClientLibrary fills them in.
 */
#pragma once

// The entry points of the Firebird client library that the updater and the
// script executor call, with the exact types of the library's own header.

#include <ibase.h>

namespace updater::fbclient {

// The member names must equal the exported names letter for letter, because FbClientLibrary makes
// its lookup strings from them. A new member also needs its line in that constructor, or it stays
// null. A copy of this table must not be used after the FbClientLibrary it came from is gone,
// since the pointers lead into the unloaded library.
struct FbApi {
  decltype(&::isc_attach_database) isc_attach_database = nullptr;
  decltype(&::isc_detach_database) isc_detach_database = nullptr;
  decltype(&::isc_database_info) isc_database_info = nullptr;
  decltype(&::isc_drop_database) isc_drop_database = nullptr;

  decltype(&::isc_service_attach) isc_service_attach = nullptr;
  decltype(&::isc_service_start) isc_service_start = nullptr;
  decltype(&::isc_service_query) isc_service_query = nullptr;
  decltype(&::isc_service_detach) isc_service_detach = nullptr;

  decltype(&::fb_interpret) fb_interpret = nullptr;
  decltype(&::isc_sqlcode) isc_sqlcode = nullptr;
  decltype(&::isc_sql_interprete) isc_sql_interprete = nullptr;

  decltype(&::isc_start_transaction) isc_start_transaction = nullptr;  // variadic
  decltype(&::isc_start_multiple) isc_start_multiple = nullptr;
  decltype(&::isc_commit_transaction) isc_commit_transaction = nullptr;
  decltype(&::isc_commit_retaining) isc_commit_retaining = nullptr;
  decltype(&::isc_rollback_transaction) isc_rollback_transaction = nullptr;
  decltype(&::isc_rollback_retaining) isc_rollback_retaining = nullptr;

  decltype(&::isc_dsql_allocate_statement) isc_dsql_allocate_statement = nullptr;
  decltype(&::isc_dsql_alloc_statement2) isc_dsql_alloc_statement2 = nullptr;
  decltype(&::isc_dsql_prepare) isc_dsql_prepare = nullptr;
  decltype(&::isc_dsql_describe) isc_dsql_describe = nullptr;
  decltype(&::isc_dsql_describe_bind) isc_dsql_describe_bind = nullptr;
  decltype(&::isc_dsql_execute) isc_dsql_execute = nullptr;
  decltype(&::isc_dsql_execute2) isc_dsql_execute2 = nullptr;
  decltype(&::isc_dsql_execute_immediate) isc_dsql_execute_immediate = nullptr;
  decltype(&::isc_dsql_fetch) isc_dsql_fetch = nullptr;
  decltype(&::isc_dsql_free_statement) isc_dsql_free_statement = nullptr;
  decltype(&::isc_dsql_sql_info) isc_dsql_sql_info = nullptr;

  decltype(&::isc_vax_integer) isc_vax_integer = nullptr;
  decltype(&::isc_portable_integer) isc_portable_integer = nullptr;
};

}  // namespace updater::fbclient
