// The device pixel formats and the sizes of device and DIB scan lines.
#include "platform/gdi/pixel_formats_internal.h"

#include <cstring>
#include <limits>

#include "platform/gdi/row_kernels_internal.h"

namespace gdi {
namespace {

// Describes the supported pixel depths, computes scan line sizes and converts single lines between
// a device format and 24-bit B, G, R triples. The row functions dispatch on depth and leave the
// pixel work to kernels. The size functions return nullopt for input they cannot size, while the
// row functions do nothing at an unsupported depth, so callers check the depth first.
constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();

}  // namespace

namespace internal {

bool IsSupportedDepth(int32_t depth) {
  return depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

int32_t BitsPerPixelOf(int32_t depth) { return depth == 15 ? 16 : depth; }

bool IsDib24Header(const BITMAPINFOHEADER& header) {
  return header.biSize == sizeof(BITMAPINFOHEADER) && header.biPlanes == 1 &&
         header.biBitCount == 24 && header.biCompression == BI_RGB;
}

void DeviceRowToDib(int32_t depth, std::span<const uint8_t> src, std::span<uint8_t> dst,
                    size_t pixels) {
  switch (depth) {
    case 32:
      Bgrx32ToBgr24(src.first(4 * pixels), dst.first(3 * pixels));
      break;
    case 24:
      // Device pixels at this depth are already B, G, R triples, so the bytes are copied as they
      // are.
      std::memcpy(dst.data(), src.data(), 3 * pixels);
      break;
    case 16:
      Rgb565ToBgr24(src.first(2 * pixels), dst.first(3 * pixels));
      break;
    case 15:
      Rgb555ToBgr24(src.first(2 * pixels), dst.first(3 * pixels));
      break;
    default:
      break;
  }
}

ChangedRange StoreDibRow(int32_t depth, std::span<const uint8_t> src, std::span<const uint8_t> old,
                         std::span<uint8_t> dst, size_t pixels, size_t write_bytes) {
  const auto run = [&](StoreCompareKernel kernel, size_t pixel_bytes) {
    return kernel(src.first(3 * pixels), old.first(pixel_bytes * pixels),
                  dst.first(pixel_bytes * pixels));
  };
  switch (depth) {
    case 32:
      return run(Bgr24ToBgrx32CompareFor(write_bytes), 4);
    case 24:
      // CopyCompare works in bytes, so its range is converted to pixels to match the other depths.
      return PixelsOfBytes(run(CopyCompare, 3), 3);
    case 16:
      return run(Bgr24ToRgb565Compare, 2);
    case 15:
      return run(Bgr24ToRgb555Compare, 2);
    default:
      return {};
  }
}

}  // namespace internal

std::optional<int32_t> DeviceScanLineBytes(int32_t width, int32_t depth) {
  if (width < 0 || !internal::IsSupportedDepth(depth)) return std::nullopt;
  // Widened before multiplying: a large width times 4 would overflow 32 bits.
  const int64_t bytes = int64_t{width} * (internal::BitsPerPixelOf(depth) / 8);
  // Device lines are padded to 2 bytes: 3 pixels at depth 24 take 9 bytes, rounded to 10.
  const int64_t even = (bytes + 1) & ~int64_t{1};
  if (even > kMaxBytes) return std::nullopt;
  return static_cast<int32_t>(even);
}

std::optional<int32_t> DibScanLineBytes(int32_t width) {
  if (width < 0) return std::nullopt;
  // DIB lines are padded to 4 bytes instead: 3 pixels take 9 bytes, rounded to 12.
  const int64_t aligned = (int64_t{width} * 3 + 3) & ~int64_t{3};
  if (aligned > kMaxBytes) return std::nullopt;
  return static_cast<int32_t>(aligned);
}

BITMAPINFO Dib24Info(int32_t width, int32_t height) {
  // Zeroes the fields not set below; biSizeImage may stay 0 for BI_RGB.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: bottom-up scan lines
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace gdi
