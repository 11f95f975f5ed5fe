#pragma once
// The main window's controls at their design places (pixels at 96 dots
// per inch), in creation order: the order of tabbing, and the stacking of
// the controls that overlap (the logo area lies under the labels and boxes
// drawn over it).

#include <span>

#include "winapp/ControlIds.h"

namespace updater::winapp {

inline constexpr int kClientWidth = 476;
inline constexpr int kClientHeight = 473;

struct DesignPlace {
  ControlId id;
  int parent;  // a ControlId, or 0 for the window itself
  int left;
  int top;
  int width;  // 0: the label's text decides
  int height;
};

std::span<const DesignPlace> DesignPlaces();

}  // namespace updater::winapp
