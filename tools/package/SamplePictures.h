#pragma once

#include <string>

namespace package {

// The window's pictures as 24-bit bitmap files, drawn from simple shapes.
std::string DrawWaveBanner();  // 480 x 106, orange and yellow waves
std::string DrawGreenHand();   // 41 x 41
std::string DrawStopSign();    // 41 x 41, an orange octagon with a raised hand

}  // namespace package
