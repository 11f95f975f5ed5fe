#pragma once

// A loader that hands out the Firebird client library with its statement,
// transaction, attachment and service calls timed and counted: where a run
// spends the time it waits on the client library and the server.

#include <array>
#include <cstdint>
#include <string>

#include "platform/DynamicLibraries.h"

namespace bench {

enum class CallGroup {
  kPrepare,
  kExecute,
  kDescribe,
  kTransaction,
  kStatementHandle,
  // What the updater itself asks of the server: attachments, the list of
  // attached users, the service manager's requests.
  kServerRequest,
  kCount
};

struct CallFigures {
  std::uint64_t calls = 0;
  double seconds = 0;
};

using CallTable = std::array<CallFigures, static_cast<std::size_t>(CallGroup::kCount)>;

const char* CallGroupName(CallGroup group);

class TimedClientLibraries : public updater::platform::DynamicLibraries {
 public:
  explicit TimedClientLibraries(updater::platform::DynamicLibraries& real) : real_(real) {}

  updater::platform::Handle Load(const std::string& fileName) override { return real_.Load(fileName); }
  void* Symbol(updater::platform::Handle library, const std::string& name) override;
  // Timed too: the Firebird client library sleeps a fixed 50 ms as it
  // shuts down on its last unload.
  void Unload(updater::platform::Handle library) override;
  std::string LastError() override { return real_.LastError(); }

  // What the calls took since the last Reset (one table for the process).
  static const CallTable& Figures();
  static double UnloadSeconds();
  static void Reset();

 private:
  updater::platform::DynamicLibraries& real_;
};

}  // namespace bench
