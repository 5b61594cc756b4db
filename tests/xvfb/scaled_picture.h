// Pictures as a scaled window shows them: an image read with Qt into the
// pixel values of a 24-bit true-colour visual, and the comparison of a
// window's pixels with a picture enlarged by point sampling, each device
// pixel showing the picture pixel under its centre.
#ifndef TESTS_XVFB_SCALED_PICTURE_H_
#define TESTS_XVFB_SCALED_PICTURE_H_

#include <optional>
#include <string>

#include "tests/xvfb/xwd_image.h"

class QImage;

namespace xvfb {

// The image's pixels as 0xRRGGBB values with the masks, depth and bits per
// pixel of a 24-bit visual, as xwd reads such a window.
[[nodiscard]] XwdImage FromQImage(const QImage& image);

// The picture file read as Qt reads it. Throws base::Error when it cannot.
[[nodiscard]] XwdImage ReadPicture(const std::string& path);

// Where the picture lies in a window, in the window's own (logical) pixels,
// and how many device pixels one logical pixel spans.
struct Placement {
  int left = 0;
  int top = 0;
  double ratio = 1;
};

// Compares every device pixel of `window` whose centre lies inside the
// picture's scaled rectangle with the picture pixel under that centre, or
// with either of the two (or four) whose boundary the centre lies on: at
// 1.5 every other centre does, and a blended colour matches neither. The
// pixels whose centres lie on the rectangle's very edges are left out. Returns the first difference
// with the count of differing pixels, or nullopt when all agree.
[[nodiscard]] std::optional<std::string> DescribeScaledDifference(const XwdImage& picture,
                                                                  const XwdImage& window,
                                                                  const Placement& placement);

}  // namespace xvfb

#endif  // TESTS_XVFB_SCALED_PICTURE_H_
