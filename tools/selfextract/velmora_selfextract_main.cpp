// velmora-selfextract: the client-files archive of an update package. It
// carries Velmora.exe and Velmora.chm as its own resources and, started
// without arguments, writes them into its working folder with no dialog.
// Exit code 0 when both were written, 1 when a file could not be written,
// 2 when its package is damaged.

#include <iostream>
#include <sstream>

#include "core/Text.h"
#include "tools/selfextract/SelfExtraction.h"

int main() {
  std::ostringstream report;
  const int result = selfextract::ExtractOwnFiles(updater::platform::DefaultEnv(), report);
  std::cerr << updater::ToAnsiCodePage(report.str());
  return result;
}
