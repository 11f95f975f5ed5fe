/*
 * Turns the bytes of a BMP file into a device-dependent bitmap and makes copies of bitmaps at
 * another density. Results are owned by the returned Bitmap, which is empty on failure, while
 * handles passed in stay with the caller.
 */
#include "winapp/Bitmaps.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "winapp/Dpi.h"

namespace updater::winapp {

Bitmap BitmapFromBmpBytes(const std::string& bytes) {
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER header{};
  if (bytes.size() < sizeof file + sizeof header) return {};
  std::memcpy(&file, bytes.data(), sizeof file);
  std::memcpy(&header, bytes.data() + sizeof file, sizeof header);
  if (file.bfType != 0x4D42 || header.biSize < sizeof header || header.biWidth <= 0 ||
      header.biHeight == 0 || header.biPlanes != 1 ||
      (header.biBitCount != 24 && header.biBitCount != 32) || header.biCompression != BI_RGB) {
    return {};
  }
  // Rows are padded to whole 32-bit words; every row must be there.
  const std::uint64_t stride = (static_cast<std::uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 *
                               4;
  // The height's sign tells only the row order (negative is top-down), so its magnitude counts the
  // rows. At 24 bits a width of 5 gives (120 + 31) / 32 * 4 = 16 bytes a row, and a height of -3
  // then needs 48.
  const std::uint64_t pixels = stride * static_cast<std::uint64_t>(std::abs(header.biHeight));
  // The offset is checked first, so the unsigned subtraction cannot wrap.
  if (file.bfOffBits > bytes.size() || bytes.size() - file.bfOffBits < pixels) return {};

  BITMAPINFO info{};
  info.bmiHeader = header;
  // The file's header may be a longer one; only its first part was copied, so the size must say
  // so.
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  const HDC screen = GetDC(nullptr);
  const HBITMAP bitmap = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, bytes.data() + file.bfOffBits,
                                        &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return Bitmap(bitmap);
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP description{};
  GetObjectW(bitmap, sizeof description, &description);
  return SIZE{description.bmWidth, description.bmHeight};
}

Bitmap ScaledBitmap(HBITMAP bitmap, int dpi) {
  const SIZE size = BitmapSize(bitmap);
  const int width = Scaled(size.cx, dpi);
  const int height = Scaled(size.cy, dpi);
  const HDC screen = GetDC(nullptr);
  const HDC source = CreateCompatibleDC(screen);
  const HDC target = CreateCompatibleDC(screen);
  Bitmap scaled(CreateCompatibleBitmap(screen, width, height));
  if (scaled) {
    const HGDIOBJ oldSource = SelectObject(source, bitmap);
    const HGDIOBJ oldTarget = SelectObject(target, scaled.get());
    SetStretchBltMode(target, HALFTONE);
    // HALFTONE asks for the brush origin to be set again after it is chosen.
    SetBrushOrgEx(target, 0, 0, nullptr);
    StretchBlt(target, 0, 0, width, height, source, 0, 0, size.cx, size.cy, SRCCOPY);
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
  }
  DeleteDC(source);
  DeleteDC(target);
  ReleaseDC(nullptr, screen);
  return scaled;
}

}  // namespace updater::winapp
