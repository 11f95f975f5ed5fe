#pragma once
// The identifiers of the main window's controls and menu entries: the
// window's WM_COMMAND routing and its tests find them by these.

namespace updater::winapp {

enum ControlId : int {
  kGbConnection = 100,
  kImg,
  kLProgramLocation,
  kEProgramLocation,
  kBbProgramLocation,
  kLPassword,
  kEPassword,
  kLabel1,
  kGbLog,
  kMLog,
  kBevel1,
  kPBtn,
  kImage1,
  kAProgress,
  kMCaptions,
  kPbProgress,
  kOKBtn,
  kCancelBtn,
};

enum MenuId : int {
  // The "Проект" entries in the order of the profile table.
  kMmProjectFirst = 1000,
  kMmOperationsOnline = 1100,
  kMmOperationsShutdown,
  kMmOperationsStartService,
  kMmOperationsStopService,
  kMmHelp = 1200,
};

}  // namespace updater::winapp
