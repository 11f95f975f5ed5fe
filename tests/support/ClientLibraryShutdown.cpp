// Linked into every test program that talks to the real server through the
// Firebird client library. The library keeps threads of its own that end
// only inside its exit handlers, while the leak checker stops all threads
// at exit to scan them; a thread ending under the checker has crashed it
// after passing runs. Shutting the library down after the last test ends
// those threads first, so the leak check runs on a quiet process.

#include <gtest/gtest.h>
#include <ibase.h>

#include "platform/DynamicLibraries.h"

namespace {

class ClientLibraryShutdown : public ::testing::Environment {
 public:
  void TearDown() override {
    auto& libraries = updater::platform::DefaultDynamicLibraries();
    const updater::platform::Handle library = libraries.Load(kClientLibrary);
    if (library == updater::platform::kNoHandle) return;
    using Shutdown = decltype(&::fb_shutdown);
    if (auto shutdown = reinterpret_cast<Shutdown>(libraries.Symbol(library, "fb_shutdown"))) {
      shutdown(0, fb_shutrsn_exit_called);
    }
    libraries.Unload(library);
  }

 private:
  static constexpr const char* kClientLibrary = "libfbclient.so.2";
};

// gtest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(
    new ClientLibraryShutdown);

}  // namespace
