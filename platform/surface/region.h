// Region: a set of a picture's pixels as a few rectangles, for what a drawing
// changed and what a repaint must cover. It holds its rectangles in place,
// so that keeping it up needs no memory and cannot fail.
#ifndef PLATFORM_SURFACE_REGION_H_
#define PLATFORM_SURFACE_REGION_H_

#include <array>
#include <cstddef>
#include <span>

#include "platform/gdi/gdi.h"

namespace surface {

class Region {
 public:
  // More rectangles than this are merged into their bounding rectangle: the
  // set may grow by merging, never shrink, so it always covers what was
  // added.
  static constexpr size_t kMaxRects = 8;

  Region() = default;
  explicit Region(const gdi::PixelRect& rect) { Add(rect); }

  // Adds the rectangle's pixels; an empty one adds nothing.
  void Add(const gdi::PixelRect& rect);
  void Add(const Region& other);
  void Clear() { count_ = 0; }

  bool Empty() const { return count_ == 0; }
  // The rectangles, none of them empty or inside another; they may overlap.
  std::span<const gdi::PixelRect> Rects() const { return std::span(rects_).first(count_); }
  // The smallest rectangle holding every pixel of the set.
  gdi::PixelRect Bounds() const;

 private:
  std::array<gdi::PixelRect, kMaxRects> rects_{};
  size_t count_ = 0;
};

}  // namespace surface

#endif  // PLATFORM_SURFACE_REGION_H_
