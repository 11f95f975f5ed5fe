#pragma once

// The three C entry points of the script executor library and the callbacks
// they take. Every text is a zero-terminated 8-bit Windows-1251 string (the
// connect string: in the Firebird client library's code page, see
// ConnectString.h); every function and callback uses the Windows standard
// calling convention where the platform has one, with 32-bit integer
// results.

#include <cstdint>

#if defined(_WIN32)
#define SCRIPTEXEC_CALL __stdcall
#else
#define SCRIPTEXEC_CALL
#endif

// Only the library itself exports the entry points; everything else in it
// stays hidden.
#if !defined(SCRIPTEXEC_BUILDING_LIBRARY)
#define SCRIPTEXEC_API
#elif defined(_WIN32)
#define SCRIPTEXEC_API __declspec(dllexport)
#else
#define SCRIPTEXEC_API __attribute__((visibility("default")))
#endif

extern "C" {

// Gets the connection's error message. The result is not used.
typedef std::int32_t(SCRIPTEXEC_CALL* ScriptConnectErrorCallback)(const char* message);

// Gets every failing statement as written in the script and the server's
// message (which ends with the script line where the statement starts).
typedef std::int32_t(SCRIPTEXEC_CALL* ScriptStatementErrorCallback)(const char* statement,
                                                                    const char* message);

// Gets progress texts fit for a log pane, a few per thousand statements.
// value: how many statements of the script have been run so far.
typedef std::int32_t(SCRIPTEXEC_CALL* ScriptTextCallback)(std::int32_t value, const char* text);

// Called after every statement: its number in the script (from 1) and 1 for
// success, 0 for failure. A result other than 0 stops the script there.
typedef std::int32_t(SCRIPTEXEC_CALL* ScriptStepCallback)(std::int32_t statement, std::int32_t succeeded);

// 0: connected. Otherwise the reason went to onError.
SCRIPTEXEC_API std::int32_t SCRIPTEXEC_CALL Connect(const char* connectString,
                                                    ScriptConnectErrorCallback onError);

// Runs a script over the connection Connect opened, as Firebird's isql would
// (";" terminator, AUTODDL on, SQL dialect 3 at the start), and closes that
// connection. Work still open at the end of the script is committed; a run
// that onStep stops is rolled back. A script that cannot be read to its end
// (zero byte, UTF-8 text, unclosed comment, literal or block, no terminator
// after the last statement) is reported as one failing statement and nothing
// of it runs. 0 when every statement succeeded.
SCRIPTEXEC_API std::int32_t SCRIPTEXEC_CALL ExecScriptText(const char* script,
                                                           ScriptStatementErrorCallback onStatementError,
                                                           ScriptTextCallback onText,
                                                           ScriptStepCallback onStep);
SCRIPTEXEC_API std::int32_t SCRIPTEXEC_CALL ExecScriptFile(const char* fileName,
                                                           ScriptStatementErrorCallback onStatementError,
                                                           ScriptTextCallback onText,
                                                           ScriptStepCallback onStep);
}

namespace scriptexec {

// The names the library's exports are found by.
inline constexpr const char* kConnectExport = "Connect";
inline constexpr const char* kExecScriptTextExport = "ExecScriptText";
inline constexpr const char* kExecScriptFileExport = "ExecScriptFile";

// The library's file name on this platform.
#if defined(_WIN32)
inline constexpr const char* kLibraryFileName = "IBEScript.dll";
#else
inline constexpr const char* kLibraryFileName = "IBEScript.so";
#endif

}  // namespace scriptexec
