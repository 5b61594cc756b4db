// A small device interface: device bitmaps and device contexts behind
// handles, and the five pixel calls that move bytes between them and the
// caller's buffers. Every call that takes pixel bytes takes them as a span and
// never reads or writes a byte outside it. An unknown, stale or wrong-kind
// handle makes a call fail harmlessly: it returns 0 and touches nothing.
//
// Device bitmaps are in the device's own format: top-down scan lines of
// bmWidthBytes bytes, 2, 3 or 4 bytes per pixel brought up to an even number
// of bytes per line. 32 bits per pixel are blue, green, red, unused; 24 bits
// blue, green, red; 16 bits 5-6-5 (red in the high bits), little-endian.
// Drawing writes 0xFF into the unused byte, the value a 32-bit RGB display
// image expects there, and never touches the padding byte of a scan line.
//
// DIBs exchanged with GetDIBits and StretchDIBits are 24-bit, BI_RGB,
// bottom-up (positive biHeight), scan lines padded to a multiple of 4 bytes.
// 5-6-5 pixels widen to 8 bits a channel by repeating their top bits
// ((r5 << 3) | (r5 >> 2)) and narrow by dropping the low bits (r8 >> 3), so a
// 16-bit picture survives a round trip through a DIB unchanged.
//
// Short spans: a span too short for a request transfers only the whole scan
// lines that fit in it, and the call returns how many it transferred. A DIB
// scan line counts as fitting only with its padding.
//
// Copy-on-write: CopyBitmapBits makes one bitmap hold another's bytes
// without copying them. Every call that writes a bitmap first makes its bytes
// its own: a write that covers every byte takes a spare buffer and copies
// into it no more than the pixels in which the spare is known to differ from
// the shared bytes (none when it is not known to hold them), any other
// copies the shared bytes. A bitmap is only ever seen to
// hold its own picture; the sharing shows in costs and in how long
// AccessBitmap's spans stay valid.
//
// Changes: every bitmap keeps the rectangle of pixels that writes through the
// pixel calls changed since it was last taken (TakeChangedRect). A write
// counts only the pixels whose bytes it changed: one that leaves a pixel as it
// was does not count, and padding bytes are no pixel's. The calls still do
// all of their work; the record is found on the way. Sharing bytes
// (CopyBitmapBits, CreateSharedBitmap) records nothing: what it changes is
// for its caller to know.
//
// Thread safety: the handle table is guarded, so calls from several threads
// do not race on it; bytes reached through AccessBitmap are the caller's to
// guard. Callbacks run with no lock held and may call back in.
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
// the bottom, cut at its top) into the 24-bit DIB described by `info`
// (biWidth and biHeight must match the bitmap), writing from the start of
// `bits`, bottom line first, each line's padding bytes as zero. `hdc` must be
// a valid context. Returns the lines written; 0 and `bits` untouched when the
// request is refused.
int32_t GetDIBits(HDC hdc, HBITMAP bitmap, uint32_t start, uint32_t lines, std::span<uint8_t> bits,
                  const BITMAPINFO& info, uint32_t usage);

// Copies the source rectangle of a 24-bit DIB (x_src, y_src from the
// picture's top-left corner) one pixel to one pixel onto the context's
// bitmap at (x_dest, y_dest), clipped to both. Source and destination sizes
// must be equal and not negative (no stretching, no mirroring), rop SRCCOPY,
// usage DIB_RGB_COLORS; anything else draws nothing and returns 0. Returns
// the lines drawn; a window context calls its `shown` after drawing any.
int32_t StretchDIBits(HDC hdc, int32_t x_dest, int32_t y_dest, int32_t dest_width,
                      int32_t dest_height, int32_t x_src, int32_t y_src, int32_t src_width,
                      int32_t src_height, std::span<const uint8_t> bits, const BITMAPINFO& info,
                      uint32_t usage, uint32_t rop);

// Copy the first min(count, bits.size(), bitmap size) bytes of the bitmap's
// scan lines, one after another, out of or into `bits`, rounded down to whole
// scan lines, padding included. Return the bytes copied; 0 for a negative
// count. Neither goes through a context, so neither calls a `shown`.
int32_t GetBitmapBits(HBITMAP bitmap, int32_t count, std::span<uint8_t> bits);
int32_t SetBitmapBits(HBITMAP bitmap, int32_t count, std::span<const uint8_t> bits);

// --- Object management (the platform's side, not the pixel calls) ---

// A device bitmap of the given size at a depth of 15 or 16 (both 16 bits
// per pixel, bmBitsPixel 16), 24 or 32, all black: every byte zero but the
// unused byte of a 32-bit pixel, which is 0xFF. A zero width or height gives an empty bitmap.
// Returns 0 for an unsupported depth, a negative size, a byte count beyond int32_t, or no memory.
[[nodiscard]] HBITMAP CreateDeviceBitmap(int32_t width, int32_t height, int32_t depth);

// A device bitmap as CreateDeviceBitmap makes it, holding `bits` in place of
// black: its scan lines in the device format, one after another, padding
// included, as SetBitmapBits takes them. The bytes are the bitmap's first,
// not a write: its record of changed pixels starts empty. Returns 0 where
// CreateDeviceBitmap does, and when `bits` holds fewer bytes than the bitmap.
[[nodiscard]] HBITMAP CreateDeviceBitmapWithBits(int32_t width, int32_t height, int32_t depth,
                                                 std::span<const uint8_t> bits);

// Makes now the first-use choice of the kernels that the pixel calls use on
// a whole bitmap of width x height at `depth` (StretchDIBits' store, which
// may depend on the size, GetDIBits' conversion and SetBitmapBits' store),
// so that a caller can take its cost where nothing is timed; does nothing
// for a depth that is not supported.
void ChooseDrawingKernels(int32_t depth, int32_t width, int32_t height);

// A memory context drawing into `bitmap`; 0 when `bitmap` is not one. A
// context names its bitmap by handle: once the bitmap is deleted, drawing
// through the context fails.
[[nodiscard]] HDC CreateMemoryDC(HBITMAP bitmap);

// A window context drawing onto the screen surface `screen` (a device
// bitmap); after every drawing it calls `shown` (if not empty), so the
// drawing shows at once.
[[nodiscard]] HDC CreateWindowDC(HBITMAP screen, std::function<void()> shown);

// Deletes a bitmap or context; its handle becomes stale, and no later object
// is given it.
// Returns false for an unknown or stale handle.
bool DeleteObject(HGDIOBJ h);

// A new device bitmap of `from`'s size and depth holding the bytes `from`
// holds now, shared as CopyBitmapBits shares them: no bytes are allocated
// until one of the two is written. Returns 0 when `from` is no live bitmap.
HBITMAP CreateSharedBitmap(HBITMAP from);

// Makes bitmap `to` hold the bytes `from` holds now, shared rather than
// copied; a later write into either leaves the other as it was. The two must
// be live bitmaps of one width, height and depth; otherwise returns false and
// changes nothing. Goes through no context, so calls no `shown`.
bool CopyBitmapBits(HBITMAP from, HBITMAP to);

// The bytes of the buffers the device layer keeps as spares, which no bitmap
// uses, for later writes into shared bytes; and letting go of them all, for
// an owner that counts them against its memory.
[[nodiscard]] size_t SpareBufferBytes();
void ReleaseSpareBuffers();

// Owns one bitmap or context handle and deletes it when it goes.
class UniqueObject {
 public:
  UniqueObject() = default;
  explicit UniqueObject(HGDIOBJ h) : h_(h) {}
  ~UniqueObject() { Reset(); }
  UniqueObject(UniqueObject&& other) noexcept : h_(other.Release()) {}
  UniqueObject& operator=(UniqueObject&& other) noexcept {
    if (this != &other) {
      Reset();
      h_ = other.Release();
    }
    return *this;
  }
  UniqueObject(const UniqueObject&) = delete;
  UniqueObject& operator=(const UniqueObject&) = delete;

  HGDIOBJ get() const { return h_; }
  [[nodiscard]] HGDIOBJ Release() {
    const HGDIOBJ h = h_;
    h_ = 0;
    return h;
  }
  void Reset() {
    if (h_ != 0) DeleteObject(Release());
  }

 private:
  HGDIOBJ h_ = 0;
};

// The geometry and bytes of a live device bitmap, for the platform's own use
// (display, comparisons); nullopt for a handle that is not a live bitmap.
// The bytes may be shared with other bitmaps, so they are read-only here. The
// span stays valid until the next call that writes this bitmap (StretchDIBits
// through a context on it, SetBitmapBits), makes it share other bytes
// (CopyBitmapBits to it) or deletes it; calls on other bitmaps leave it be.
struct DeviceBitmapView {
  int32_t width;
  int32_t height;
  int32_t width_bytes;
  int32_t bits_per_pixel;
  int32_t depth;  // the pixel format: 15, 16, 24 or 32
  std::span<const uint8_t> bits;
};
[[nodiscard]] std::optional<DeviceBitmapView> AccessBitmap(HBITMAP bitmap);

// A rectangle of a bitmap's pixels: columns [left, right), scan lines
// [top, bottom) counted from the top. Empty when it holds no pixel.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool Empty() const { return left >= right || top >= bottom; }
  // The smallest rectangle holding both.
  PixelRect Hull(const PixelRect& other) const;
  bool operator==(const PixelRect&) const = default;
};

// The bounding rectangle of the pixels that writes changed in the bitmap
// since the last call for it (or its making), every write's own bounding
// rectangle merged; empty when none changed. Starts the record afresh.
// nullopt for a handle that is not a live bitmap.
[[nodiscard]] std::optional<PixelRect> TakeChangedRect(HBITMAP bitmap);

// The bounding rectangle of the pixels whose bytes differ between two views
// of bitmaps of one size and depth, padding bytes being no pixel's; empty
// when they hold the same pixels, found at once when they share their bytes.
// The whole of `a` when the two differ in size or depth.
[[nodiscard]] PixelRect DifferingRect(const DeviceBitmapView& a, const DeviceBitmapView& b);

// Bytes per device scan line for a width and depth, or nullopt for a
// negative width, an unsupported depth or a count beyond int32_t.
[[nodiscard]] std::optional<int32_t> DeviceScanLineBytes(int32_t width, int32_t depth);

// A header for a bottom-up 24-bit BI_RGB DIB of width x height, zero-filled
// but for biSize 40, biWidth, biHeight, biPlanes 1 and biBitCount 24: every
// other of its 1064 bytes, the colour table included, is zero.
[[nodiscard]] BITMAPINFO Dib24Info(int32_t width, int32_t height);

// Bytes per 24-bit DIB scan line (a multiple of 4), or nullopt for a
// negative width or a count beyond int32_t.
[[nodiscard]] std::optional<int32_t> DibScanLineBytes(int32_t width);

}  // namespace gdi

#endif  // PLATFORM_GDI_GDI_H_
