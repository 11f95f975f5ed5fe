// The other process of the platform contract tests, in plain standard C++
// so that it builds for every system the tests run on.
//
//   hold-file <file> <control-folder>     keeps the file open for reading
//   hold-cwd <folder> <control-folder>    works with the folder as its working folder
//   exit <code> [<report-file>]           ends with the code; the report file
//                                         gets the working folder, the arguments
//                                         and, where /proc/self/fd lists them, the
//                                         numbers of the open descriptors
//
// The holding modes create "ready" in the control folder once they hold, and
// end when "stop" appears there (or after ten minutes, so that a crashed test
// leaves nothing behind). The control folder lies outside what is held.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr auto kGiveUpAfter = std::chrono::minutes(10);

int HoldUntilStopped(const fs::path& control) {
  std::ofstream(control / "ready").put('1');
  const auto start = std::chrono::steady_clock::now();
  while (!fs::exists(control / "stop")) {
    if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

int Usage() {
  std::cerr << "usage: hold-file <file> <control> | hold-cwd <folder> <control> | exit <code> "
               "[<report>]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "hold-file" && argc == 4) {
    std::ifstream held(argv[2], std::ios::binary);
    if (!held) {
      std::cerr << "cannot open " << argv[2] << "\n";
      return 1;
    }
    return HoldUntilStopped(argv[3]);
  }
  if (mode == "hold-cwd" && argc == 4) {
    std::error_code error;
    fs::current_path(argv[2], error);
    if (error) {
      std::cerr << "cannot enter " << argv[2] << ": " << error.message() << "\n";
      return 1;
    }
    return HoldUntilStopped(argv[3]);
  }
  if (mode == "exit" && (argc == 3 || argc == 4)) {
    if (argc == 4) {
      std::ofstream report(argv[3], std::ios::binary);
      report << fs::current_path().string() << "\n";
      for (int i = 0; i < argc; ++i) report << argv[i] << "\n";
      std::error_code error;
      for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
           it.increment(error)) {
        report << "fd " << it->path().filename().string() << "\n";
      }
    }
    return std::atoi(argv[2]);
  }
  return Usage();
}
