#include "core/Utf8Locale.h"

#ifndef _WIN32
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#endif

namespace updater {

void UseUtf8Locale() {
#ifndef _WIN32
  std::setlocale(LC_ALL, "");
  // The character set itself, not the locale's name: a name may spell it
  // "utf8" or "UTF-8", or be a list of categories of which another is UTF-8.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "");
#endif
}

}  // namespace updater
