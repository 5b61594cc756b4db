// The DIB change. Every record handed to the device calls is built afresh and
// zero-filled for one call, and every handle and context is read from the
// picture box at the moment it is used, never kept.
#include "bitmap/dib_transfer.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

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
  // Padded scan lines are read whole, then cut to the array's rows.
  internal::ScanLines scan_lines(image_data.RowBytes(), stride,
                                 stride * static_cast<size_t>(bm.bmHeight));
  scan_lines.ReadInto(image_data.Bytes(), [&](std::span<uint8_t> bits) {
    gdi::GetDIBits(hdc, bitmap, 0, lines, bits, info, gdi::DIB_RGB_COLORS);
  });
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
    internal::ScanLines scan_lines(image_data.RowBytes(), stride,
                                   stride * static_cast<size_t>(image_data.Height()));
    scan_lines.WriteFrom(image_data.Bytes(), [&](std::span<const uint8_t> bits) {
      gdi::StretchDIBits(hdc, 0, 0, width, height, 0, 0, width, height, bits, info,
                         gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
    });
  }
  if (dst_picture_box.AutoRedraw() == kTrue) {
    dst_picture_box.SetPicture(dst_picture_box.Image());
    dst_picture_box.Refresh();
  }
}

ChangeCost DrawDIBSectionBrightness(PictureSurface& dst_picture, PictureSurface& src_picture,
                                    float brightness, brightness::PixelArray& pixel_data) {
  internal::CostMeter meter(dst_picture);
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(brightness);
  meter.SwitchTo(&ChangeCost::read);
  GetImageData(src_picture, pixel_data);
  meter.SwitchTo(&ChangeCost::sweep);
  const int32_t last_column = brightness::LastIndexFromScale(dst_picture.ScaleWidth());
  const int32_t last_row = brightness::LastIndexFromScale(dst_picture.ScaleHeight());
  meter.ReserveForSweep(last_column, pixel_data.Width());
  const auto flush = [&dst_picture, &pixel_data, &meter] {
    meter.SwitchTo(&ChangeCost::write_back);
    SetImageData(dst_picture, pixel_data);
    meter.SwitchTo(&ChangeCost::sweep);
  };
  // Passed by reference, so that the std::function holding it allocates
  // nothing between the reading and the first flush.
  brightness::SweepChannels(
      pixel_data, table, last_column, last_row,
      [&dst_picture] { return dst_picture.AutoRedraw() == kTrue; }, std::cref(flush));
  return meter.Finish();
}

}  // namespace bitmap
