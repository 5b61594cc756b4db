// A small device interface: device bitmaps and device contexts behind
// handles, and the five pixel calls that move bytes between them and the
// caller's buffers. Every call that takes pixel bytes takes them as a span and
// never reads or writes a byte outside it. An unknown, stale or wrong-kind
// handle makes a call fail harmlessly: it returns 0 and touches nothing.
//
// Device bitmaps are in the device's own format: top-down scan lines of
// bmWidthBytes bytes, 3 or 4 bytes per pixel brought up to an even number of
// bytes per line. 32 bits per pixel are blue, green, red, unused; 24 bits
// blue, green, red; 16 bits 5-6-5 (red in the high bits), little-endian.
//
// DIBs exchanged with GetDIBits and StretchDIBits are 24-bit, BI_RGB,
// bottom-up (positive biHeight), scan lines padded to a multiple of 4 bytes.
//
// Short spans: a span too short for a request transfers only the whole scan
// lines that fit in it, and the call returns how many it transferred.
#ifndef PLATFORM_GDI_GDI_H_
#define PLATFORM_GDI_GDI_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace gdi {

using HGDIOBJ = int32_t;
using HBITMAP = int32_t;
using HDC = int32_t;

struct BITMAP {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  int16_t bmBitsPixel;
  uint32_t bmBits;  // always 0 here: the bits are reached only through calls
};

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t DIB_RGB_COLORS = 0;
inline constexpr uint32_t SRCCOPY = 0x00CC0020;

// Fills `object` (cb must be at least sizeof(BITMAP)) from a bitmap handle and
// returns the bytes written; 0 and `object` untouched on failure.
int32_t GetObjectA(HGDIOBJ h, int32_t cb, BITMAP& object);

// Converts scan lines start .. start + lines - 1 of the bitmap (counted from
// the bottom) into the 24-bit DIB described by `info` (biWidth and biHeight
// must match the bitmap), writing from the start of `bits`, bottom line
// first. `hdc` must be a valid context. Returns the lines written.
int32_t GetDIBits(HDC hdc, HBITMAP bitmap, uint32_t start, uint32_t lines,
                  std::span<uint8_t> bits, const BITMAPINFO& info, uint32_t usage);

// Copies a 24-bit DIB one pixel to one pixel onto the context's surface at
// (x_dest, y_dest), clipped to it. Source and destination sizes must be equal
// (no stretching), rop SRCCOPY, usage DIB_RGB_COLORS. Returns the lines drawn.
int32_t StretchDIBits(HDC hdc, int32_t x_dest, int32_t y_dest, int32_t dest_width,
                      int32_t dest_height, int32_t x_src, int32_t y_src, int32_t src_width,
                      int32_t src_height, std::span<const uint8_t> bits,
                      const BITMAPINFO& info, uint32_t usage, uint32_t rop);

// Copy the first min(count, bits.size(), bitmap size) bytes of the bitmap's
// scan lines, one after another, out of or into `bits`, rounded down to whole
// scan lines. Return the bytes copied.
int32_t GetBitmapBits(HBITMAP bitmap, int32_t count, std::span<uint8_t> bits);
int32_t SetBitmapBits(HBITMAP bitmap, int32_t count, std::span<const uint8_t> bits);

// --- Object management (the platform's side, not the pixel calls) ---

// A device bitmap of the given size at 16, 24 or 32 bits per pixel, all bytes
// zero. Returns 0 for an unsupported depth or a size whose bytes overflow.
HBITMAP CreateDeviceBitmap(int32_t width, int32_t height, int32_t bits_per_pixel);

// A memory context drawing into `bitmap`.
HDC CreateMemoryDC(HBITMAP bitmap);

// A window context drawing onto the screen surface `screen` (a device
// bitmap); after every drawing it calls `shown`, so the drawing shows at once.
HDC CreateWindowDC(HBITMAP screen, std::function<void()> shown);

// Deletes a bitmap or context; its handle becomes stale and is never reused.
// Returns false for an unknown handle.
bool DeleteObject(HGDIOBJ h);

// The geometry and bytes of a live device bitmap, for the platform's own use
// (display, copies). The span stays valid until the bitmap is deleted.
struct DeviceBitmapView {
  int32_t width;
  int32_t height;
  int32_t width_bytes;
  int32_t bits_per_pixel;
  std::span<uint8_t> bits;
};
std::optional<DeviceBitmapView> AccessBitmap(HBITMAP bitmap);

// Bytes per device scan line for a width and depth, or nullopt on overflow.
std::optional<int32_t> DeviceScanLineBytes(int32_t width, int32_t bits_per_pixel);

// Bytes per 24-bit DIB scan line (a multiple of 4), or nullopt on overflow.
std::optional<int32_t> DibScanLineBytes(int32_t width);

}  // namespace gdi

#endif  // PLATFORM_GDI_GDI_H_
