/*
 * Draws three pictures on an in-memory pixel grid and returns each as the bytes of a 24-bit bitmap
 * file. A drawing function creates a Canvas of the size the package check expects, paints shapes
 * over it, later ones covering earlier ones, and ends with Bitmap, which writes the headers and
 * rows. The success picture and the stop sign share the same hand.
 */
#include "tools/package/SamplePictures.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/package/PackageFolder.h"

namespace package {
namespace {

struct Colour {
  std::uint8_t red, green, blue;
};

constexpr Colour kWhite{255, 255, 255};
constexpr Colour kOrange{240, 120, 20};
constexpr Colour kYellow{250, 210, 40};
constexpr Colour kPaleYellow{255, 236, 150};
constexpr Colour kGreen{30, 150, 50};

// Pixels from the top-left corner, written out as a bottom-up bitmap.
class Canvas {
 public:
  Canvas(int width, int height, Colour fill)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), fill) {}

  // Ignores points outside the picture, so shapes may reach over its edges.
  void Set(int x, int y, Colour colour) {
    if (x >= 0 && x < width_ && y >= 0 && y < height_) pixels_[y * width_ + x] = colour;
  }
  // right and bottom are exclusive: left 3 and right 6 paint three columns.
  void Rectangle(int left, int top, int right, int bottom, Colour colour) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) Set(x, y, colour);
    }
  }
  void Disc(double cx, double cy, double radius, Colour colour) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius) Set(x, y, colour);
      }
    }
  }

  std::string Bitmap() const {
    // Each row is padded to a multiple of 4 bytes: 41 pixels take 123 bytes and one of padding,
    // 480 take 1440 and none.
    const int rowBytes = (width_ * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(rowBytes * height_);
    std::string out;
    auto put = [&](std::uint32_t value, int width) {
      for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    out += "BM";
    // The size of the whole file: 54 + 124 * 41 = 5138 bytes for a picture of 41 x 41.
    put(54 + pixelBytes, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width_), 4);
    put(static_cast<std::uint32_t>(height_), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(pixelBytes, 4);
    put(2835, 4);  // 72 dots per inch
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = height_ - 1; y >= 0; --y) {
      for (int x = 0; x < width_; ++x) {
        const Colour& c = pixels_[y * width_ + x];
        out += static_cast<char>(c.blue);
        out += static_cast<char>(c.green);
        out += static_cast<char>(c.red);
      }
      out.append(static_cast<std::size_t>(rowBytes - width_ * 3), '\0');
    }
    return out;
  }

 private:
  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

// An open hand, fingers up, in a box of 21 x 25 pixels from (left, top).
void DrawHand(Canvas& canvas, int left, int top, Colour colour) {
  canvas.Rectangle(left + 3, top + 11, left + 18, top + 25, colour);  // palm
  const int fingerTops[] = {3, 0, 1, 4};
  // Fingers are 3 wide and start 4 apart, which leaves a one-pixel gap. They end one row inside
  // the palm, so they join it.
  for (int i = 0; i < 4; ++i) {
    const int x = left + 3 + i * 4;
    canvas.Rectangle(x, top + fingerTops[i], x + 3, top + 12, colour);
    canvas.Disc(x + 1.5, top + fingerTops[i] + 0.5, 1.5, colour);
  }
  // Each step goes up one row, and every second one also moves right by a pixel. The blocks are
  // two rows high and overlap, so the thumb has no gaps.
  for (int step = 0; step < 7; ++step) {  // the thumb, slanting out
    canvas.Rectangle(left + 18 + step / 2, top + 17 - step, left + 21 + step / 2, top + 19 - step, colour);
  }
}

}  // namespace

std::string DrawWaveBanner() {
  Canvas canvas(kLogotypeWidth, kLogotypeHeight, kPaleYellow);
  const Colour bands[] = {kYellow, kOrange, kPaleYellow, kOrange};
  for (int x = 0; x < kLogotypeWidth; ++x) {
    for (int y = 0; y < kLogotypeHeight; ++y) {
      const double wave = y + 9.0 * std::sin(x / 38.0) + 5.0 * std::sin(x / 17.0 + 1.0);
      // The wave can be negative near the top edge: -5 gives band -1, which the index below turns
      // into 3. Plain % would leave -1, outside the array.
      const int band = static_cast<int>(std::floor(wave / 22.0));
      canvas.Set(x, y, bands[((band % 4) + 4) % 4]);
    }
  }
  return canvas.Bitmap();
}

std::string DrawGreenHand() {
  Canvas canvas(kResultPictureSize, kResultPictureSize, kWhite);
  DrawHand(canvas, 10, 8, kGreen);
  return canvas.Bitmap();
}

std::string DrawStopSign() {
  Canvas canvas(kResultPictureSize, kResultPictureSize, kWhite);
  // An octagon: a square of 39 pixels with its corners cut at 45 degrees.
  for (int y = 1; y < 40; ++y) {
    for (int x = 1; x < 40; ++x) {
      const int cut = 11;
      const int dx = std::min(x - 1, 39 - x);
      const int dy = std::min(y - 1, 39 - y);
      // In the cut corners the distances to the two nearest sides add up to less than 11. On the
      // top row dy is 0, so the orange runs from x = 12 to 28.
      if (dx + dy >= cut) canvas.Set(x, y, kOrange);
    }
  }
  DrawHand(canvas, 10, 8, kWhite);
  return canvas.Bitmap();
}

}  // namespace package
