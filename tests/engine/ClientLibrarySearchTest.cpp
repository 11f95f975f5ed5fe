// Where a run looks for the Firebird client library: beside the updater,
// then in the bin folder of the server the registry names, then through the
// system's own search; never in the current folder.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/Path.h"
#include "platform/sim/SimPath.h"
#include "tests/engine/support/EngineRun.h"

namespace updater::test {
namespace {

namespace sim = platform::sim;

struct Place {
  const char* name;
  std::string (*folder)(sim::SimMachine&);
};

std::string ServerBin(sim::SimMachine& machine) { return JoinPath(machine.PathIn("Firebird"), "bin"); }
std::string UpdaterFolder(sim::SimMachine& machine) { return machine.env().folders.ExecutableFolder(); }

TEST(ClientLibrarySearch, FoundBesideTheUpdaterOrInTheServersBinFolder) {
  for (const Place& place :
       {Place{"the server's bin folder", &ServerBin}, Place{"beside the updater", &UpdaterFolder}}) {
    SCOPED_TRACE(place.name);
    sim::SimMachine machine;
    EngineBench bench(machine);
    const std::string library = JoinPath(place.folder(machine), kSimClientLibrary);
    std::ofstream(sim::FsPath(library)) << "client library";
    // Only that file can be loaded now.
    machine.libraries().Rename(kSimClientLibrary, library);

    EXPECT_EQ(bench.Online().end, RunEnd::Returned) << bench.Online().message;
    EXPECT_EQ(bench.engine().Variables().ClientLibrary, library);
  }
}

TEST(ClientLibrarySearch, OtherwiseTheBareNameForTheSystemsSearch) {
  sim::SimMachine machine;
  EngineBench bench(machine);
  EXPECT_EQ(bench.Online().end, RunEnd::Returned);
  EXPECT_EQ(bench.engine().Variables().ClientLibrary, kSimClientLibrary);
}

}  // namespace
}  // namespace updater::test
