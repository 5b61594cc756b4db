// The picture box as the brightness changes see it: a persistent image behind
// a bitmap handle, a device context that draws into that image while
// auto-redraw is on and straight onto the screen while it is off, the inner
// size in pixels, the auto-redraw mode, the picture shown, a repaint, and a
// tally of its drawings on the screen, by which a change tells its own time
// apart from theirs.
// Any operation may throw base::Error when the control fails.
#ifndef BITMAP_SURFACE_PICTURE_SURFACE_H_
#define BITMAP_SURFACE_PICTURE_SURFACE_H_

#include <chrono>
#include <cstdint>

#include "platform/gdi/gdi.h"

namespace bitmap {

// Truth values exchanged with a control: true is -1 and is tested exactly.
inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

// A picture object as `Image` gives it and `Picture` takes it.
struct PictureObject {
  gdi::HBITMAP Handle = 0;
};

// The drawings on the screen since a surface was made: how many, the time
// spent drawing them, and the time each was then held on the screen before
// the caller went on (nothing unless the box is told to hold its drawings).
// All three only grow.
struct DrawingTally {
  int64_t count = 0;
  std::chrono::nanoseconds drawing{0};
  std::chrono::nanoseconds held{0};
};

class PictureSurface {
 public:
  virtual ~PictureSurface() = default;

  // The persistent image. Its bitmap keeps its size and depth throughout a
  // change, also across SetPicture and Refresh.
  virtual PictureObject Image() = 0;
  // Draws into the persistent image with auto-redraw on, onto the screen off.
  virtual gdi::HDC hDC() = 0;
  // Inner size in pixels.
  virtual float ScaleWidth() = 0;
  virtual float ScaleHeight() = 0;
  virtual int16_t AutoRedraw() = 0;
  // Any value other than kTrue switches auto-redraw off.
  virtual void SetAutoRedraw(int16_t value) = 0;
  // The named bitmap, as it now stands, becomes the picture shown.
  virtual void SetPicture(const PictureObject& picture) = 0;
  // Repaints at once, before returning.
  virtual void Refresh() = 0;
  // Counts every repaint, Refresh's and those that drawing onto the screen
  // makes, with its time on the steady clock.
  virtual DrawingTally Drawings() const = 0;
};

}  // namespace bitmap

#endif  // BITMAP_SURFACE_PICTURE_SURFACE_H_
