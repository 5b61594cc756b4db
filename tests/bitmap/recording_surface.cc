#include "tests/bitmap/recording_surface.h"

#include <algorithm>
#include <string>
#include <thread>

#include "base/errors.h"

namespace bitmap_test {

void RecordingSurface::FailAt(Call call, int nth) {
  failing_call_ = call;
  failing_nth_ = nth;
}

int RecordingSurface::Count(Call call) const {
  return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

void RecordingSurface::Record(Call call) {
  calls_.push_back(call);
  const std::chrono::nanoseconds delay = delays_[static_cast<size_t>(call)];
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  if (failing_call_ == call && Count(call) == failing_nth_) {
    throw base::Error("The picture box failed at call " + std::to_string(failing_nth_) + ".");
  }
}

bitmap::PictureObject RecordingSurface::Image() {
  Record(Call::kImage);
  if (image_lost_) return bitmap::PictureObject{};
  return inner_.Image();
}

gdi::HDC RecordingSurface::hDC() {
  Record(Call::kHDC);
  return inner_.hDC();
}

float RecordingSurface::ScaleWidth() {
  Record(Call::kScaleWidth);
  return inner_.ScaleWidth();
}

float RecordingSurface::ScaleHeight() {
  Record(Call::kScaleHeight);
  return inner_.ScaleHeight();
}

int16_t RecordingSurface::AutoRedraw() {
  Record(Call::kAutoRedraw);
  return inner_.AutoRedraw();
}

void RecordingSurface::SetAutoRedraw(int16_t value) {
  Record(Call::kSetAutoRedraw);
  inner_.SetAutoRedraw(value);
}

void RecordingSurface::SetPicture(const bitmap::PictureObject& picture) {
  Record(Call::kSetPicture);
  if (!image_lost_) inner_.SetPicture(picture);
}

void RecordingSurface::Refresh() {
  Record(Call::kRefresh);
  inner_.Refresh();
}

}  // namespace bitmap_test
