#include "bitmap/transfer_internal.h"

#include <algorithm>
#include <cstring>

namespace bitmap::internal {

gdi::BITMAP ReadBitmapRecord(PictureSurface& box) {
  gdi::BITMAP bm{};
  gdi::GetObjectA(box.Image().Handle, static_cast<int32_t>(sizeof(gdi::BITMAP)), bm);
  return bm;
}

void CopyRows(std::span<const uint8_t> src, size_t src_stride, std::span<uint8_t> dst,
              size_t dst_stride, size_t row_bytes) {
  if (src_stride == 0 || dst_stride == 0 || row_bytes == 0) return;
  row_bytes = std::min({row_bytes, src_stride, dst_stride});
  const size_t rows = std::min(src.size() / src_stride, dst.size() / dst_stride);
  for (size_t row = 0; row < rows; ++row) {
    std::memcpy(dst.data() + row * dst_stride, src.data() + row * src_stride, row_bytes);
  }
}

CostMeter::CostMeter(const PictureSurface& surface)
    : surface_(surface),
      first_(std::chrono::steady_clock::now()),
      start_(first_),
      first_tally_(surface.Drawings()),
      tally_(first_tally_) {}

void CostMeter::SwitchTo(Part next) {
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  const DrawingTally tally = surface_.Drawings();
  const std::chrono::nanoseconds drawing = tally.drawing - tally_.drawing;
  if (part_ != nullptr) cost_.*part_ += (now - start_) - drawing - (tally.held - tally_.held);
  cost_.drawing += drawing;
  cost_.drawings += tally.count - tally_.count;
  part_ = next;
  start_ = now;
  tally_ = tally;
}

ChangeCost CostMeter::Finish() {
  SwitchTo(nullptr);
  cost_.whole = (start_ - first_) - (tally_.held - first_tally_.held);
  return cost_;
}

}  // namespace bitmap::internal
