// The picture box's drawing rules over three device bitmaps and two contexts.
#include "platform/surface/picture_box.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace surface {
namespace {

// Keeps an image, a picture and a screen bitmap in one format and passes content between them by
// sharing bits. MakeSurfaces builds the whole set with its contexts, for the constructor and for
// LoadPicture. Drawing through the window context lands in OnScreenDrawn, which makes Shown return
// the screen bitmap until Refresh or LoadPicture. Two flags carry this: screen_shown_ picks the
// bitmap to paint, and screen_matches_picture_ tells hDC whether the screen bitmap must first be
// brought up to the picture.
std::string SizeText(int32_t width, int32_t height, int32_t bits_per_pixel) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels at " +
         std::to_string(bits_per_pixel) + " bits per pixel";
}

bool SameFormat(const gdi::DeviceBitmapView& a, const gdi::DeviceBitmapView& b) {
  return a.width == b.width && a.height == b.height && a.bits_per_pixel == b.bits_per_pixel;
}

// A view of one of the box's own bitmaps, which live as long as the box's
// surfaces do.
gdi::DeviceBitmapView ViewOf(const gdi::UniqueObject& bitmap) {
  const std::optional<gdi::DeviceBitmapView> view = gdi::AccessBitmap(bitmap.get());
  if (!view) {
    throw ControlError("The picture box's bitmap (handle " + std::to_string(bitmap.get()) +
                       ") is gone.");
  }
  return *view;
}

// Whether two bitmaps hold the same bytes; at once when they share them.
bool SameBytes(const gdi::UniqueObject& a, const gdi::UniqueObject& b) {
  const std::optional<gdi::DeviceBitmapView> x = gdi::AccessBitmap(a.get());
  const std::optional<gdi::DeviceBitmapView> y = gdi::AccessBitmap(b.get());
  if (!x || !y || !SameFormat(*x, *y)) return false;
  return x->bits.data() == y->bits.data() || std::ranges::equal(x->bits, y->bits);
}

// The bytes of a picture of width x height whose scan lines take `stride`
// bytes each, of the `given` bytes of its pixel data; ControlError when the
// size has no scan lines or the data holds fewer bytes.
size_t PictureBytes(std::optional<int32_t> stride, int32_t width, int32_t height, size_t given) {
  if (!stride || height < 0) {
    throw ControlError("The picture box cannot load a picture of " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels.");
  }
  const int64_t needed = int64_t{*stride} * height;
  if (static_cast<int64_t>(given) < needed) {
    throw ControlError("The picture's pixel data holds " + std::to_string(given) +
                       " bytes where its size needs " + std::to_string(needed) + ".");
  }
  return static_cast<size_t>(needed);
}

}  // namespace

PictureBox::PictureBox(int32_t width, int32_t height, int32_t bits_per_pixel, Repaint repaint)
    : bits_per_pixel_(bits_per_pixel),
      repaint_(std::move(repaint)),
      surfaces_(MakeSurfaces(width, height, bits_per_pixel)),
      scale_width_(static_cast<float>(width)),
      scale_height_(static_cast<float>(height)) {}

PictureBox::~PictureBox() = default;

PictureBox::Surfaces PictureBox::MakeSurfaces(int32_t width, int32_t height, int32_t bits_per_pixel,
                                              std::span<const uint8_t> dib24,
                                              std::span<const uint8_t> device_bits) {
  Surfaces s;
  // Bytes in the device format need no drawing: they are the new bitmap's
  // first, so nothing is converted or compared, and no change is recorded.
  s.image =
      gdi::UniqueObject(device_bits.empty() ? gdi::CreateDeviceBitmap(width, height, bits_per_pixel)
                                            : gdi::CreateDeviceBitmapWithBits(
                                                  width, height, bits_per_pixel, device_bits));
  if (s.image.get() != 0) s.image_dc = gdi::UniqueObject(gdi::CreateMemoryDC(s.image.get()));
  if (s.image.get() == 0 || s.image_dc.get() == 0) {
    throw ControlError("The picture box cannot hold a picture of " +
                       SizeText(width, height, bits_per_pixel) + ".");
  }
  // Drawn before the others share the image's bytes, so that the drawing
  // writes the image's own bytes in place and no second buffer is made.
  if (!dib24.empty() && width > 0 && height > 0) {
    const gdi::BITMAPINFO info = gdi::Dib24Info(width, height);
    // The image's context is a memory one: this drawing calls no repaint.
    if (gdi::StretchDIBits(s.image_dc.get(), 0, 0, width, height, 0, 0, width, height, dib24, info,
                           gdi::DIB_RGB_COLORS, gdi::SRCCOPY) != height) {
      throw ControlError("The picture box cannot convert the picture to " +
                         std::to_string(bits_per_pixel) + " bits per pixel.");
    }
    // The loaded picture is where every change starts from, not a change.
    TakeChanges(s.image);
  }
  s.picture = gdi::UniqueObject(gdi::CreateSharedBitmap(s.image.get()));
  s.screen = gdi::UniqueObject(gdi::CreateSharedBitmap(s.image.get()));
  // The box is neither copied nor moved, so `this` outlives its contexts.
  if (s.screen.get() != 0) {
    s.screen_dc =
        gdi::UniqueObject(gdi::CreateWindowDC(s.screen.get(), [this] { OnScreenDrawn(); }));
  }
  if (s.picture.get() == 0 || s.screen.get() == 0 || s.screen_dc.get() == 0) {
    throw ControlError("The picture box cannot draw on a picture of " +
                       SizeText(width, height, bits_per_pixel) + ".");
  }
  return s;
}

void PictureBox::ShareBits(const gdi::UniqueObject& from, const gdi::UniqueObject& to) {
  if (!gdi::CopyBitmapBits(from.get(), to.get())) {
    throw ControlError("The picture box cannot copy its bitmap (handle " +
                       std::to_string(from.get()) + ") to another of its own (handle " +
                       std::to_string(to.get()) + ").");
  }
}

void PictureBox::LoadPicture(int32_t width, int32_t height, std::span<const uint8_t> dib24) {
  const size_t needed = PictureBytes(gdi::DibScanLineBytes(width), width, height, dib24.size());
  // Made whole before the old ones go, so that a failure leaves the box as
  // it was.
  TakeSurfaces(MakeSurfaces(width, height, bits_per_pixel_, dib24.first(needed)), width, height);
}

void PictureBox::LoadDevicePicture(int32_t width, int32_t height,
                                   std::span<const uint8_t> device_bits) {
  const size_t needed = PictureBytes(gdi::DeviceScanLineBytes(width, bits_per_pixel_), width,
                                     height, device_bits.size());
  TakeSurfaces(MakeSurfaces(width, height, bits_per_pixel_, {}, device_bits.first(needed)), width,
               height);
}

void PictureBox::TakeSurfaces(Surfaces next, int32_t width, int32_t height) {
  surfaces_ = std::move(next);
  scale_width_ = static_cast<float>(width);
  scale_height_ = static_cast<float>(height);
  screen_shown_ = false;
  screen_matches_picture_ = true;
  pending_.Clear();
  screen_vs_picture_.Clear();
  image_vs_picture_.Clear();
}

// Changes only the reported size; the next LoadPicture overwrites it.
void PictureBox::SetScaleSize(float width, float height) {
  scale_width_ = width;
  scale_height_ = height;
}

void PictureBox::ChooseDrawingKernels() const {
  const gdi::DeviceBitmapView image = ViewOf(surfaces_.image);
  gdi::ChooseDrawingKernels(bits_per_pixel_, image.width, image.height);
}

gdi::DeviceBitmapView PictureBox::Shown() const {
  return ViewOf(screen_shown_ ? surfaces_.screen : surfaces_.picture);
}

bitmap::PictureObject PictureBox::Image() { return {surfaces_.image.get()}; }

gdi::HDC PictureBox::hDC() {
  if (auto_redraw_) return surfaces_.image_dc.get();
  if (!screen_shown_ && !screen_matches_picture_) {
    ShareBits(surfaces_.picture, surfaces_.screen);
    TakeChanges(surfaces_.screen);  // they were the old bytes'
    screen_vs_picture_.Clear();
    screen_matches_picture_ = true;
  }
  return surfaces_.screen_dc.get();
}

float PictureBox::ScaleWidth() { return scale_width_; }

float PictureBox::ScaleHeight() { return scale_height_; }

int16_t PictureBox::AutoRedraw() { return auto_redraw_ ? bitmap::kTrue : bitmap::kFalse; }

// Any value other than kTrue turns auto-redraw off.
void PictureBox::SetAutoRedraw(int16_t value) { auto_redraw_ = value == bitmap::kTrue; }

void PictureBox::SetPicture(const bitmap::PictureObject& picture) {
  const std::optional<gdi::DeviceBitmapView> source = gdi::AccessBitmap(picture.Handle);
  if (!source) {
    throw ControlError("The picture box was given no picture (handle " +
                       std::to_string(picture.Handle) + ").");
  }
  const gdi::DeviceBitmapView own = ViewOf(surfaces_.picture);
  if (!SameFormat(*source, own)) {
    throw ControlError("The picture box cannot show a picture of " +
                       SizeText(source->width, source->height, source->bits_per_pixel) +
                       "; it holds " + SizeText(own.width, own.height, bits_per_pixel_) + ".");
  }
  if (picture.Handle == surfaces_.picture.get()) return;
  if (!gdi::CopyBitmapBits(picture.Handle, surfaces_.picture.get())) {
    throw ControlError("The picture box cannot show the picture of handle " +
                       std::to_string(picture.Handle) + ".");
  }
  screen_matches_picture_ = false;
  // The picture now differs from before where the image differed from it;
  // another bitmap may differ anywhere.
  Region changed = image_vs_picture_;
  changed.Add(TakeChanges(surfaces_.image));
  image_vs_picture_.Clear();
  if (picture.Handle != surfaces_.image.get()) {
    changed = Region({0, 0, own.width, own.height});
    image_vs_picture_ = changed;
  }
  screen_vs_picture_.Add(changed);
  if (!screen_shown_) pending_.Add(changed);
}

void PictureBox::Refresh() {
  if (screen_shown_) pending_.Add(screen_vs_picture_);
  screen_shown_ = false;
  RepaintPending();
}

void PictureBox::OnScreenDrawn() {
  const gdi::PixelRect drawn = TakeChanges(surfaces_.screen);
  screen_vs_picture_.Add(drawn);
  // When the picture showed until now, what shows changes also where the
  // picture and the screen surface differed before this drawing.
  pending_.Add(screen_shown_ ? Region(drawn) : screen_vs_picture_);
  screen_shown_ = true;
  screen_matches_picture_ = false;
  RepaintPending();
}

gdi::PixelRect PictureBox::TakeChanges(const gdi::UniqueObject& bitmap) {
  const std::optional<gdi::PixelRect> changed = gdi::TakeChangedRect(bitmap.get());
  if (!changed) {
    throw ControlError("The picture box's bitmap (handle " + std::to_string(bitmap.get()) +
                       ") is gone.");
  }
  return *changed;
}

void PictureBox::RepaintPending() {
  const Region changed = std::exchange(pending_, Region());
  const auto start = std::chrono::steady_clock::now();
  if (repaint_) {
    try {
      repaint_(changed);
    } catch (...) {
      // Not counted: the change it belongs to fails.
      pending_.Add(changed);
      throw;
    }
  }
  const auto drawn = std::chrono::steady_clock::now();
  ++tally_.count;
  tally_.drawing += drawn - start;
  if (hold_) {
    hold_();
    tally_.held += std::chrono::steady_clock::now() - drawn;
  }
}

PictureBox::Snapshot PictureBox::TakeSnapshot() const {
  Snapshot snapshot;
  std::vector<const uint8_t*> buffers;
  const auto keep = [&](const gdi::UniqueObject& from, gdi::UniqueObject& to) {
    to = gdi::UniqueObject(gdi::CreateSharedBitmap(from.get()));
    if (to.get() == 0) throw ControlError("The picture box cannot keep a copy of its picture.");
    const gdi::DeviceBitmapView view = ViewOf(to);
    if (std::find(buffers.begin(), buffers.end(), view.bits.data()) == buffers.end()) {
      buffers.push_back(view.bits.data());
      snapshot.bytes_ += static_cast<int64_t>(view.bits.size());
    }
  };
  keep(surfaces_.image, snapshot.image_);
  keep(surfaces_.picture, snapshot.picture_);
  if (screen_shown_) keep(surfaces_.screen, snapshot.screen_);
  return snapshot;
}

void PictureBox::Restore(const Snapshot& snapshot) {
  const gdi::DeviceBitmapView own = ViewOf(surfaces_.image);
  for (const gdi::UniqueObject* kept : {&snapshot.image_, &snapshot.picture_, &snapshot.screen_}) {
    if (kept->get() == 0 && kept == &snapshot.screen_) continue;
    const std::optional<gdi::DeviceBitmapView> view = gdi::AccessBitmap(kept->get());
    if (!view || !SameFormat(*view, own)) {
      throw ControlError("The picture box cannot go back to a picture of another size or depth.");
    }
  }
  const bool screen_shown = snapshot.screen_.get() != 0;
  const gdi::DeviceBitmapView picture = ViewOf(snapshot.picture_);
  const gdi::DeviceBitmapView shown = screen_shown ? ViewOf(snapshot.screen_) : picture;
  // What shows changes where the snapshot's shown pixels differ from those
  // shown now, read before the box lets go of them.
  pending_.Add(gdi::DifferingRect(Shown(), shown));
  image_vs_picture_ = Region(gdi::DifferingRect(ViewOf(snapshot.image_), picture));
  screen_vs_picture_ = Region(screen_shown ? gdi::DifferingRect(shown, picture)
                                           : gdi::PixelRect{0, 0, own.width, own.height});
  // Checked above: every bitmap is live and of the box's format, so none of
  // these can fail and the box never holds half of the snapshot.
  ShareBits(snapshot.image_, surfaces_.image);
  ShareBits(snapshot.picture_, surfaces_.picture);
  if (screen_shown) ShareBits(snapshot.screen_, surfaces_.screen);
  // Writes recorded before are of bytes the box no longer holds.
  TakeChanges(surfaces_.image);
  TakeChanges(surfaces_.screen);
  screen_shown_ = screen_shown;
  screen_matches_picture_ = false;
  RepaintPending();
}

gdi::DeviceBitmapView PictureBox::Snapshot::Shown() const {
  return ViewOf(screen_.get() != 0 ? screen_ : picture_);
}

bool PictureBox::Holds(const Snapshot& snapshot) const {
  if (screen_shown_ != (snapshot.screen_.get() != 0)) return false;
  return SameBytes(snapshot.image_, surfaces_.image) &&
         SameBytes(snapshot.picture_, surfaces_.picture) &&
         (!screen_shown_ || SameBytes(snapshot.screen_, surfaces_.screen));
}

}  // namespace surface
