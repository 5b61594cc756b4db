// The brightness change through a 24-bit device-independent copy: read a
// picture box's persistent image as a bottom-up 24-bit DIB into a PixelArray
// (3 bytes per pixel, blue, green, red; row 0 the bottom scan line), run it
// through the level table column by column, and draw it back after columns
// 0, 25, 50, ... while auto-redraw is on, and once at the end.
#ifndef BITMAP_DIB_TRANSFER_H_
#define BITMAP_DIB_TRANSFER_H_

#include "bitmap/change_cost.h"
#include "bitmap/surface/picture_surface.h"
#include "brightness/pixel_array.h"

namespace bitmap {

// Replaces image_data whole with the source's persistent image: extents
// (3, bmWidth, bmHeight), element (c, x, y) byte c (blue, green, red) of
// pixel x of scan line y counted from the bottom. Any width is read: padded
// scan lines are cut to the array's rows. A bitmap of no pixels, or one whose
// record cannot be read, gives an empty array and no transfer.
void GetImageData(PictureSurface& src_picture_box, brightness::PixelArray& image_data);

// Draws image_data onto the destination's context at its top-left corner,
// clipped to what both the array and the destination's bitmap hold; with
// auto-redraw on, then shows the persistent image as the picture and
// refreshes (also when there was nothing to draw).
void SetImageData(PictureSurface& dst_picture_box, const brightness::PixelArray& image_data);

// The whole change; pixel_data is the caller's array, left holding the
// changed pixels. The sweep's bounds are the destination's scale size, read
// once after the array is filled and clipped to the array. Returns its cost:
// reading is GetImageData, writing back the SetImageData calls, less the
// drawings on the destination. Throws brightness::OverflowError for a
// factor or a scale size that does not fit; what was drawn before an error stays drawn.
ChangeCost DrawDIBSectionBrightness(PictureSurface& dst_picture, PictureSurface& src_picture,
                                    float brightness, brightness::PixelArray& pixel_data);

}  // namespace bitmap

#endif  // BITMAP_DIB_TRANSFER_H_
