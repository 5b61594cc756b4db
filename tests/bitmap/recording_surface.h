// RecordingSurface: a picture surface that forwards every operation to
// another one and records the order of the calls, so that tests can count
// flushes and check that handles are read afresh. It can also make one call
// fail, make every call of a kind take a while (so that a test knows a lower
// bound of the part of a change that makes it), or stand in for a box whose
// bitmap cannot be read.
#ifndef TESTS_BITMAP_RECORDING_SURFACE_H_
#define TESTS_BITMAP_RECORDING_SURFACE_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "bitmap/surface/picture_surface.h"

namespace bitmap_test {

enum class Call {
  kImage,
  kHDC,
  kScaleWidth,
  kScaleHeight,
  kAutoRedraw,
  kSetAutoRedraw,
  kSetPicture,
  kRefresh,
};

class RecordingSurface final : public bitmap::PictureSurface {
 public:
  explicit RecordingSurface(bitmap::PictureSurface& inner) : inner_(inner) {}

  // The nth call of `call` (counting from 1) throws base::Error instead
  // of being forwarded; it is still recorded.
  void FailAt(Call call, int nth);
  // Every later call of `call` sleeps for at least `by` before it goes on.
  void Delay(Call call, std::chrono::nanoseconds by) { delays_[static_cast<size_t>(call)] = by; }
  // From now on Image() names no bitmap, so GetObjectA fails and leaves its
  // record zero. SetPicture is then only recorded, since the box would refuse
  // the handle.
  void LoseImage() { image_lost_ = true; }

  const std::vector<Call>& calls() const { return calls_; }
  int Count(Call call) const;

  bitmap::PictureObject Image() override;
  gdi::HDC hDC() override;
  float ScaleWidth() override;
  float ScaleHeight() override;
  int16_t AutoRedraw() override;
  void SetAutoRedraw(int16_t value) override;
  void SetPicture(const bitmap::PictureObject& picture) override;
  void Refresh() override;
  bitmap::DrawingTally Drawings() const override { return inner_.Drawings(); }

 private:
  void Record(Call call);

  bitmap::PictureSurface& inner_;
  std::vector<Call> calls_;
  std::optional<Call> failing_call_;
  int failing_nth_ = 0;
  // By call, in the order of Call.
  std::array<std::chrono::nanoseconds, static_cast<size_t>(Call::kRefresh) + 1> delays_{};
  bool image_lost_ = false;
};

}  // namespace bitmap_test

#endif  // TESTS_BITMAP_RECORDING_SURFACE_H_
