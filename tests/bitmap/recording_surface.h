// RecordingSurface: a picture surface that forwards every operation to
// another one and records the order of the calls, so that tests can count
// flushes and check that handles are read afresh. It can also make one call
// fail, or stand in for a box whose bitmap cannot be read.
#ifndef TESTS_BITMAP_RECORDING_SURFACE_H_
#define TESTS_BITMAP_RECORDING_SURFACE_H_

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

 private:
  void Record(Call call);

  bitmap::PictureSurface& inner_;
  std::vector<Call> calls_;
  std::optional<Call> failing_call_;
  int failing_nth_ = 0;
  bool image_lost_ = false;
};

}  // namespace bitmap_test

#endif  // TESTS_BITMAP_RECORDING_SURFACE_H_
