// The DIB change. Every record handed to the device calls is built afresh and
// zero-filled for one call, and every handle and context is read from the
// picture box at the moment it is used, never kept.
#include "bitmap/dib_transfer.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bitmap/transfer_internal.h"
#include "brightness/errors.h"
#include "brightness/level_table.h"
#include "brightness/sweep.h"
#include "platform/gdi/gdi.h"

namespace bitmap {
namespace {

constexpr int32_t kDibBytesPerPixel = 3;

// Bytes per DIB scan line for the array's width: its row length brought up
// to a multiple of 4.
size_t DibStride(const brightness::PixelArray& pixels) {
  const std::optional<int32_t> stride = gdi::DibScanLineBytes(pixels.Width());
  if (!stride) {
    throw brightness::OverflowError("A picture " + std::to_string(pixels.Width()) +
                                    " pixels wide is too wide to be transferred.");
  }
  return static_cast<size_t>(*stride);
}

}  // namespace

void GetImageData(PictureSurface& src_picture_box, brightness::PixelArray& image_data) {
  const gdi::BITMAP bm = internal::ReadBitmapRecord(src_picture_box);
  image_data.Allocate(kDibBytesPerPixel, bm.bmWidth, bm.bmHeight);
  const gdi::BITMAPINFO info = gdi::Dib24Info(bm.bmWidth, bm.bmHeight);
  const gdi::HDC hdc = src_picture_box.hDC();
  const gdi::HBITMAP bitmap = src_picture_box.Image().Handle;
  if (image_data.Empty()) return;  // nothing to transfer

  const uint32_t lines = static_cast<uint32_t>(bm.bmHeight);
  const size_t stride = DibStride(image_data);
  if (stride == image_data.RowBytes()) {
    gdi::GetDIBits(hdc, bitmap, 0, lines, image_data.Bytes(), info, gdi::DIB_RGB_COLORS);
    return;
  }
  // Padded scan lines are read whole, then cut to the array's rows.
  std::vector<uint8_t> scan_lines(stride * static_cast<size_t>(bm.bmHeight));
  gdi::GetDIBits(hdc, bitmap, 0, lines, scan_lines, info, gdi::DIB_RGB_COLORS);
  internal::CopyRows(scan_lines, stride, image_data.Bytes(), image_data.RowBytes(),
                     image_data.RowBytes());
}

void SetImageData(PictureSurface& dst_picture_box, const brightness::PixelArray& image_data) {
  const gdi::BITMAP bm = internal::ReadBitmapRecord(dst_picture_box);
  // The header describes the bits handed over, the array; when the array was
  // read from this bitmap, as in every change of one box, the two sizes are
  // the same. The drawing covers what both hold, from the top-left corner.
  const gdi::BITMAPINFO info = gdi::Dib24Info(image_data.Width(), image_data.Height());
  const int32_t width = std::min(bm.bmWidth, image_data.Width());
  const int32_t height = std::min(bm.bmHeight, image_data.Height());
  const gdi::HDC hdc = dst_picture_box.hDC();
  if (width > 0 && height > 0) {
    const size_t stride = DibStride(image_data);
    std::vector<uint8_t> scan_lines;
    std::span<const uint8_t> bits = image_data.Bytes();
    if (stride != image_data.RowBytes()) {
      scan_lines.resize(stride * static_cast<size_t>(image_data.Height()));
      internal::CopyRows(image_data.Bytes(), image_data.RowBytes(), scan_lines, stride,
                         image_data.RowBytes());
      bits = scan_lines;
    }
    gdi::StretchDIBits(hdc, 0, 0, width, height, 0, 0, width, height, bits, info,
                       gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
  }
  if (dst_picture_box.AutoRedraw() == kTrue) {
    dst_picture_box.SetPicture(dst_picture_box.Image());
    dst_picture_box.Refresh();
  }
}

void DrawDIBSectionBrightness(PictureSurface& dst_picture, PictureSurface& src_picture,
                              float brightness, brightness::PixelArray& pixel_data) {
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(brightness);
  GetImageData(src_picture, pixel_data);
  const int32_t last_column = brightness::LastIndexFromScale(dst_picture.ScaleWidth());
  const int32_t last_row = brightness::LastIndexFromScale(dst_picture.ScaleHeight());
  brightness::SweepChannels(
      pixel_data, table, last_column, last_row,
      [&dst_picture] { return dst_picture.AutoRedraw() == kTrue; },
      [&dst_picture, &pixel_data] { SetImageData(dst_picture, pixel_data); });
}

}  // namespace bitmap
