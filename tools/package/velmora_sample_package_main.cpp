// velmora-sample-package: writes the sample update package into a folder,
// ready for velmora-package.
//
//   velmora-sample-package <output-folder>

#include <exception>
#include <filesystem>
#include <iostream>

#include "tools/package/SamplePackage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velmora-sample-package <output-folder>\n";
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    package::WriteSamplePackage(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "velmora-sample-package: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
