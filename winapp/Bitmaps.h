#pragma once
// The package's pictures are BMP files' bytes; the window draws them as
// device-dependent bitmaps at the window's density.

#include <string>

#include "winapp/GdiObject.h"

namespace updater::winapp {

// The bitmap of an uncompressed 24- or 32-bit BMP file's bytes; empty when
// the bytes are no such file.
Bitmap BitmapFromBmpBytes(const std::string& bytes);

// A copy of the bitmap scaled from 96 dots per inch to dpi.
Bitmap ScaledBitmap(HBITMAP bitmap, int dpi);

SIZE BitmapSize(HBITMAP bitmap);

}  // namespace updater::winapp
