#pragma once

#include <string>

namespace sample {

// The script files of a Velmora package are Windows-1251. The generator keeps
// its texts in UTF-8 and converts them on output; a character that code page
// cannot hold is a fault in the generator, so it throws std::invalid_argument.
std::string Utf8ToCp1251(const std::string& utf8);

}  // namespace sample
