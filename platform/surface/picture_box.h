// PictureBox: the picture box's drawing rules, in one place for the headless
// surface and the Qt widget alike. It owns three device bitmaps of one size
// and depth (the persistent image, the picture and the screen surface), a
// memory context on the image and a window context on the screen.
//
// Rules: with auto-redraw on, hDC draws into the persistent image and nothing
// shows until SetPicture(Image()) and Refresh. With it off, hDC draws onto the
// screen surface, which is painted at once (the repaint callback runs before
// the drawing call returns) and gives way to the picture at the next repaint,
// the next Refresh. Refresh makes the picture what is painted and repaints
// synchronously. The screen surface starts each run of drawings from what is
// shown: reading hDC with auto-redraw off first brings it up to the picture
// when the picture is what shows, so a drawing that covers part of the box
// shows over the picture.
//
// Repaints cover what changed: the box keeps the region of its pixels where
// what it shows may differ from what it last asked to be painted, from the
// rectangles the device interface records for each write (pixels a write
// left as they were do not count), and hands that region to each repaint.
// Whatever else comes to be painted (an expose) is the painter's to paint from
// Shown().
//
// Every repaint is counted and timed (Drawings), and may be held on the
// screen for a while before the call that drew goes on (SetHold).
//
// Costs: SetPicture, and bringing the screen surface up to the picture, share
// the device bitmap's bytes rather than copy them (the device interface
// copies on the next write); Refresh copies nothing.
//
// Snapshots: TakeSnapshot keeps what the box holds and shows (the persistent
// image, the picture and, while a drawing on the window context shows, the
// screen surface) in bitmaps of its own that share the box's bytes, so that
// taking one copies nothing; Restore brings the box back to it and repaints
// once. A window keeps them to take changes back.
#ifndef PLATFORM_SURFACE_PICTURE_BOX_H_
#define PLATFORM_SURFACE_PICTURE_BOX_H_

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "base/errors.h"
#include "bitmap/surface/picture_surface.h"
#include "platform/gdi/gdi.h"
#include "platform/surface/region.h"

namespace surface {

// A picture-box operation that cannot be carried out: a bitmap that cannot be
// made, a picture of the wrong size, a handle that names no bitmap.
class ControlError : public base::Error {
 public:
  using base::Error::Error;
};

class PictureBox final : public bitmap::PictureSurface {
 public:
  // Paints Shown() synchronously, at least the region given (in the box's
  // pixels), which holds every pixel that may differ from what was painted.
  using Repaint = std::function<void(const Region& changed)>;

  // What a box held and showed at one moment. Move-only; it owns device
  // bitmaps, which keep exactly the bytes they were taken with whatever the
  // box draws afterwards.
  class Snapshot {
   public:
    Snapshot(Snapshot&&) noexcept = default;
    Snapshot& operator=(Snapshot&&) noexcept = default;
    ~Snapshot() = default;
    // The bytes its bitmaps hold, each buffer they share counted once: what
    // it keeps alive at most, once the box has drawn over all of it.
    int64_t Bytes() const { return bytes_; }
    // What the box showed when it was taken, as Shown() gave it then.
    gdi::DeviceBitmapView Shown() const;

   private:
    friend class PictureBox;
    Snapshot() = default;
    gdi::UniqueObject image_;
    gdi::UniqueObject picture_;
    gdi::UniqueObject screen_;  // none unless a drawing on the screen showed
    int64_t bytes_ = 0;
  };

  // A box of width x height pixels at a device depth of 15, 16, 24 or 32 bits,
  // all black, auto-redraw on. `repaint` is empty for a headless box. Throws
  // base::Error for a size or depth that cannot be made.
  PictureBox(int32_t width, int32_t height, int32_t bits_per_pixel, Repaint repaint = {});
  ~PictureBox() override;
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;

  // Fits the box to a picture (auto-size) given as a 24-bit bottom-up DIB
  // with 4-byte-aligned scan lines, converted to the device depth, and makes
  // it the persistent image, the picture and what is shown. Repaints nothing:
  // the caller repaints the whole box. Throws base::Error when the span is
  // too short or the size cannot be made.
  void LoadPicture(int32_t width, int32_t height, std::span<const uint8_t> dib24);
  // The same for a picture already in the box's device format: top-down
  // scan lines of gdi::DeviceScanLineBytes(width, BitsPerPixel()) bytes, as
  // gdi::SetBitmapBits takes them, which become the image's bytes as they are.
  void LoadDevicePicture(int32_t width, int32_t height, std::span<const uint8_t> device_bits);

  // Sets the inner size apart from the bitmaps' (tests of sizes that disagree).
  void SetScaleSize(float width, float height);

  // What a paint shows now: the picture, or after a drawing on the window
  // context and until the next Refresh, the screen surface with that drawing.
  // Valid until the bitmap it shows is next written or replaced: until the
  // next drawing through hDC, SetPicture or LoadPicture.
  gdi::DeviceBitmapView Shown() const;
  int32_t BitsPerPixel() const { return bits_per_pixel_; }
  // Makes now the first-use choice of the kernels that drawings of the whole
  // picture into the box's bitmaps store with (gdi::ChooseDrawingKernels).
  void ChooseDrawingKernels() const;

  bitmap::PictureObject Image() override;
  gdi::HDC hDC() override;
  float ScaleWidth() override;
  float ScaleHeight() override;
  int16_t AutoRedraw() override;
  void SetAutoRedraw(int16_t value) override;
  // Makes the named bitmap, which must be a live bitmap of the box's size and
  // depth (ControlError otherwise), as it now stands, the picture. The bytes
  // are shared, not copied; a later drawing into either leaves the other as
  // it was. Repaints nothing; Refresh shows it. The image's recorded changes
  // tell what it changes; any other bitmap changes the whole picture.
  void SetPicture(const bitmap::PictureObject& picture) override;
  void Refresh() override;
  bitmap::DrawingTally Drawings() const override { return tally_; }

  // `hold` runs after every repaint, before the call that made it returns,
  // so that the drawing stays on the screen meanwhile; its time is counted
  // as held, apart from the drawing's. Empty (the default): nothing waits.
  void SetHold(std::function<void()> hold) { hold_ = std::move(hold); }

  // What the box holds and shows now. Throws ControlError when no bitmap can
  // be made for it.
  [[nodiscard]] Snapshot TakeSnapshot() const;
  // Makes the box hold and show what `snapshot` kept, byte for byte, and
  // repaints once, also when the same bytes were already shown; the region
  // repainted holds the pixels whose shown bytes change, and what was
  // pending. The auto-redraw mode stays as it is. Throws ControlError, with the box as it
  // was, for a snapshot of another size or depth.
  void Restore(const Snapshot& snapshot);
  // Whether the box holds and shows exactly what `snapshot` kept.
  [[nodiscard]] bool Holds(const Snapshot& snapshot) const;

 private:
  // The three bitmaps of one size and depth and the two contexts on them,
  // made together so that LoadPicture can replace them all or none.
  struct Surfaces {
    gdi::UniqueObject image;
    gdi::UniqueObject picture;
    gdi::UniqueObject screen;
    gdi::UniqueObject image_dc;  // declared after the bitmaps: deleted first
    gdi::UniqueObject screen_dc;
  };
  // All three hold one picture's bytes, shared until one of them is drawn
  // on: black; the 24-bit bottom-up DIB `dib24` converted, when given (at
  // least as many bytes as its size needs); or else `device_bits`, when
  // given, as they are (as many bytes as the bitmap's).
  Surfaces MakeSurfaces(int32_t width, int32_t height, int32_t bits_per_pixel,
                        std::span<const uint8_t> dib24 = {},
                        std::span<const uint8_t> device_bits = {});
  // Makes `next`, of a picture of width x height, the box's surfaces, with
  // nothing drawn on them yet.
  void TakeSurfaces(Surfaces next, int32_t width, int32_t height);
  // `to` holds `from`'s bytes, shared; both are the box's own bitmaps.
  static void ShareBits(const gdi::UniqueObject& from, const gdi::UniqueObject& to);
  void OnScreenDrawn();
  // What writes changed in one of the box's bitmaps since last asked.
  static gdi::PixelRect TakeChanges(const gdi::UniqueObject& bitmap);
  // Hands the pending region to the repaint and starts it afresh; on a
  // failure it stays pending. Counts and times the repaint, then holds.
  void RepaintPending();

  int32_t bits_per_pixel_;
  Repaint repaint_;
  std::function<void()> hold_;
  bitmap::DrawingTally tally_;
  Surfaces surfaces_;
  float scale_width_;
  float scale_height_;
  bool auto_redraw_ = true;
  // A drawing on the screen surface is what shows, until the next Refresh.
  bool screen_shown_ = false;
  // The screen surface holds the same bytes as the picture.
  bool screen_matches_picture_ = true;
  // Where what is shown may differ from what was last painted.
  Region pending_;
  // Where the screen surface, and the image, may differ from the picture.
  Region screen_vs_picture_;
  Region image_vs_picture_;
};

}  // namespace surface

#endif  // PLATFORM_SURFACE_PICTURE_BOX_H_
