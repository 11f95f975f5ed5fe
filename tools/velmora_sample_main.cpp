// velmora-sample: writes the sample Velmora package scripts.
//
//   velmora-sample <output-folder> [<database>]
//
// <database> is the isql connection string of the sample database, by
// default localhost/3051:<output-folder>/Velmora.fdb.
#include <exception>
#include <iostream>

#include "tools/sample/SampleFiles.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: velmora-sample <output-folder> [<database>]\n";
    return 2;
  }
  try {
    const std::string folder = argv[1];
    const std::string database = argc == 3 ? argv[2] : sample::DefaultDatabase(folder);
    sample::WriteSampleFiles(folder, database);
  } catch (const std::exception& e) {
    std::cerr << "velmora-sample: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
