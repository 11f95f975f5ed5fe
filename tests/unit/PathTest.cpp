// The path texts every layer shares.

#include <gtest/gtest.h>

#include "core/Path.h"

namespace updater {
namespace {

TEST(IsSameOrInside, TheFolderItselfAndWhatLiesBelowIt) {
  const struct {
    const char* path;
    const char* folder;
    bool inside;
  } cases[] = {
      {"/opt/QPX", "/opt/QPX", true},
      {"/opt/QPX/Velmora", "/opt/QPX", true},
      {"/opt/QPX/Velmora/bin/velmora", "/opt/QPX", true},
      {"/opt/QPX/", "/opt/QPX", true},
      {"/opt/QPX/Velmora", "/opt/QPX/", true},
      {"/", "/", true},
      {"/opt", "/", true},
      {"C:\\QPX\\Velmora", "C:\\QPX", true},
      {"C:\\QPX\\Velmora", "C:\\", true},
      {"C:\\QPX/Velmora", "C:\\QPX", true},
      {"/opt/QPXold", "/opt/QPX", false},  // a sibling whose name begins the same
      {"C:\\QPX2\\Velmora", "C:\\QPX", false},
      {"/opt", "/opt/QPX", false},              // the folder above
      {"/opt/qpx/Velmora", "/opt/QPX", false},  // letter case counts
      {"/srv/QPX", "/opt/QPX", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSameOrInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
  }
}

}  // namespace
}  // namespace updater
