// A region as a few rectangles, merged into one when there would be too many.
#include "platform/surface/region.h"

#include <algorithm>

namespace surface {
namespace {

bool Contains(const gdi::PixelRect& outer, const gdi::PixelRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

void Region::Add(const gdi::PixelRect& rect) {
  if (rect.Empty()) return;
  const auto held = rects_.begin() + static_cast<std::ptrdiff_t>(count_);
  if (std::any_of(rects_.begin(), held,
                  [&rect](const gdi::PixelRect& r) { return Contains(r, rect); })) {
    return;
  }
  const auto kept = std::remove_if(rects_.begin(), held,
                                   [&rect](const gdi::PixelRect& r) { return Contains(rect, r); });
  count_ = static_cast<size_t>(kept - rects_.begin());
  if (count_ == kMaxRects) {
    rects_[0] = Bounds().Hull(rect);
    count_ = 1;
    return;
  }
  rects_[count_++] = rect;
}

void Region::Add(const Region& other) {
  for (const gdi::PixelRect& rect : other.Rects()) Add(rect);
}

gdi::PixelRect Region::Bounds() const {
  gdi::PixelRect bounds;
  for (const gdi::PixelRect& rect : Rects()) bounds = bounds.Hull(rect);
  return bounds;
}

}  // namespace surface
