#include "bitmap/transfer_internal.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "brightness/sweep.h"

namespace bitmap::internal {

namespace {

// The columns whose steps the meter has room for from its making.
constexpr int32_t kColumnsReservedAhead = 1024;

ChangeStep::Kind KindOf(CostMeter::Part part) {
  if (part == &ChangeCost::read) return ChangeStep::Kind::kReading;
  if (part == &ChangeCost::sweep) return ChangeStep::Kind::kSweep;
  return ChangeStep::Kind::kWriteBack;
}

}  // namespace

gdi::BITMAP ReadBitmapRecord(PictureSurface& box) {
  gdi::BITMAP bm{};
  gdi::GetObjectA(box.Image().Handle, static_cast<int32_t>(sizeof(gdi::BITMAP)), bm);
  return bm;
}

void CopyRows(std::span<const uint8_t> src, size_t src_stride, std::span<uint8_t> dst,
              size_t dst_stride, size_t row_bytes) {
  if (src_stride == 0 || dst_stride == 0 || row_bytes == 0) return;
  row_bytes = std::min({row_bytes, src_stride, dst_stride});
  // Division drops a partial last row: 10 bytes at stride 4 count as 2 rows.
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
      tally_(first_tally_) {
  // Before the change touches anything, so that running out of memory here
  // leaves all as it was; only a wider picture needs more, at its sweep.
  ReserveForSweep(kColumnsReservedAhead - 1, kColumnsReservedAhead);
}

void CostMeter::ReserveForSweep(int32_t last_column, int32_t array_width) {
  last_column = std::min(last_column, array_width - 1);
  // At most one flush after every flush period's column and one at the end,
  // each a block, a write-back and its drawings; then the stretch of sweep
  // after the last flush.
  const int64_t flushes = std::max(last_column, 0) / brightness::kFlushPeriod + 2;
  cost_.steps.reserve(static_cast<size_t>(3 * flushes + 2));
}

std::chrono::nanoseconds CostMeter::Offset(std::chrono::steady_clock::time_point at,
                                           const DrawingTally& tally) const {
  return (at - first_) - (tally.held - first_tally_.held);
}

void CostMeter::SwitchTo(Part next) {
  const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  const DrawingTally tally = surface_.Drawings();
  const std::chrono::nanoseconds drawing = tally.drawing - tally_.drawing;
  const int64_t drawings = tally.count - tally_.count;
  const std::chrono::nanoseconds begin = Offset(start_, tally_);
  std::chrono::nanoseconds own{0};
  if (part_ != nullptr) {
    own = (now - start_) - drawing - (tally.held - tally_.held);
    cost_.*part_ += own;
    cost_.steps.push_back({KindOf(part_), begin, own, 0});
  }
  // The drawings are made by the stretch's last calls (a write-back's
  // Refresh, or its drawing onto the screen), so they follow it.
  if (drawings > 0) {
    cost_.steps.push_back({ChangeStep::Kind::kDrawing, begin + own, drawing, drawings});
  }
  cost_.drawing += drawing;
  cost_.drawings += drawings;
  part_ = next;
  start_ = now;
  tally_ = tally;
}

ChangeCost CostMeter::Finish() {
  SwitchTo(nullptr);
  cost_.whole = Offset(start_, tally_);
  cost_.began = first_;
  return std::move(cost_);
}

}  // namespace bitmap::internal
