/*
 * Holds the fixed table of the window's control rectangles, each measured from its parent's
 * corner, and hands it out as a span; the panel, bevel and log are computed from the client height
 * so that the bands meet without gaps.
 */
#include "winapp/WindowLayout.h"

namespace updater::winapp {
namespace {

constexpr int kConnectionHeight = 123;
constexpr int kPanelHeight = 42;
constexpr int kBevelHeight = 6;
// The log takes what the other bands leave: 473 - 123 - 42 - 6 = 302. It ends at 425, where the
// bevel starts, and the bevel ends at 431, where the panel starts.
constexpr int kLogHeight = kClientHeight - kConnectionHeight - kPanelHeight - kBevelHeight;

// A parent's row must stand before the rows of its children, because rows are in creation order.
constexpr DesignPlace kPlaces[] = {
    // The button panel first, then the connection group, then the log.
    {kPBtn, 0, 0, kClientHeight - kPanelHeight, kClientWidth, kPanelHeight},
    {kOKBtn, kPBtn, 332, 8, 68, 25},
    {kCancelBtn, kPBtn, 404, 8, 68, 25},
    {kMCaptions, kPBtn, 49, 5, 280, 32},
    {kPbProgress, kPBtn, 49, 37, 280, 4},
    {kAProgress, kPBtn, 0, 0, 41, 41},
    {kImage1, kPBtn, 0, 0, 49, 42},

    {kGbConnection, 0, 0, 0, kClientWidth, kConnectionHeight},
    {kLProgramLocation, kGbConnection, 8, 17, 0, 0},
    {kEProgramLocation, kGbConnection, 8, 32, 430, 21},
    {kBbProgramLocation, kGbConnection, 443, 30, 24, 24},
    {kLPassword, kGbConnection, 8, 61, 0, 0},
    {kEPassword, kGbConnection, 8, 77, 145, 21},
    {kLabel1, kGbConnection, 8, 99, 0, 0},
    {kImg, kGbConnection, 2, 15, 472, 106},

    {kGbLog, 0, 0, kConnectionHeight, kClientWidth, kLogHeight},
    {kMLog, kGbLog, 2, 15, kClientWidth - 4, kLogHeight - 17},

    {kBevel1, 0, 0, kClientHeight - kPanelHeight - kBevelHeight, kClientWidth, kBevelHeight},
};

}  // namespace

std::span<const DesignPlace> DesignPlaces() { return kPlaces; }

}  // namespace updater::winapp
