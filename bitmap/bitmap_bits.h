// The brightness change in place on a picture box's own device bits (3 or 4
// bytes per pixel), written back, shown as the picture and refreshed after
// columns 0, 25, 50, ... while auto-redraw is on, and once at the end.
#ifndef BITMAP_BITMAP_BITS_H_
#define BITMAP_BITMAP_BITS_H_

#include <cstdint>
#include <span>

#include "bitmap/change_cost.h"
#include "bitmap/surface/picture_surface.h"

namespace bitmap {

// Throws brightness::UnsupportedPixelsError, naming the depth, before any
// pixel is read when the bitmap has fewer than 3 bytes per pixel (a bitmap of
// no pixels is not refused: nothing would be touched), and
// brightness::OverflowError for a factor or a scale size that does not fit.
// Odd widths at 24 bits (padded scan lines) are changed like any other; the
// sweep is clipped to the bitmap. Every write-back, the last one also with
// auto-redraw off, is followed by the picture assignment and a refresh.
// Returns its cost: reading is the record, the array and GetBitmapBits,
// writing back the FlushBitmapBytes calls, less their drawings.
ChangeCost DrawBitmapBitsBrightness(PictureSurface& dst_picture, float brightness);

// Writes `count` bytes of `bitmap_bytes` (whole scan lines, one after
// another) back into the persistent image, makes it the picture and
// refreshes. Throws base::Error, before anything is written, when the
// span holds fewer than `count` bytes or `count` is negative.
void FlushBitmapBytes(PictureSurface& dst_picture, int32_t count,
                      std::span<const uint8_t> bitmap_bytes);

}  // namespace bitmap

#endif  // BITMAP_BITMAP_BITS_H_
