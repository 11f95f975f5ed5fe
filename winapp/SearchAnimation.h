#pragma once
// The busy display's animation: the system's search animation from
// shell32.dll in a common controls Animate control.

#include <windows.h>

namespace updater::winapp {

// The frame a stopped animation rests on.
inline constexpr int kSearchAnimationStopFrame = 8;

// Opens the first of the shell's search animations that shell32 has ("find
// computer", then "find documents", then the flashlight) in the control;
// false when it has none, and the control stays empty.
bool OpenSearchAnimation(HWND animation, HMODULE shell32);

}  // namespace updater::winapp
