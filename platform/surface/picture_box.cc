// The picture box's drawing rules over three device bitmaps and two contexts.
#include "platform/surface/picture_box.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace surface {
namespace {

std::string SizeText(int32_t width, int32_t height, int32_t bits_per_pixel) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels at " +
         std::to_string(bits_per_pixel) + " bits per pixel";
}

bool SameFormat(const gdi::DeviceBitmapView& a, const gdi::DeviceBitmapView& b) {
  return a.width == b.width && a.height == b.height && a.bits_per_pixel == b.bits_per_pixel;
}

// Both views are of one size and depth, so of one byte count.
void CopyBits(const gdi::DeviceBitmapView& from, const gdi::DeviceBitmapView& to) {
  std::copy(from.bits.begin(), from.bits.end(), to.bits.begin());
}

}  // namespace

PictureBox::PictureBox(int32_t width, int32_t height, int32_t bits_per_pixel,
                       std::function<void()> repaint)
    : bits_per_pixel_(bits_per_pixel),
      repaint_(std::move(repaint)),
      surfaces_(MakeSurfaces(width, height, bits_per_pixel)),
      scale_width_(static_cast<float>(width)),
      scale_height_(static_cast<float>(height)) {}

PictureBox::~PictureBox() = default;

PictureBox::Surfaces PictureBox::MakeSurfaces(int32_t width, int32_t height,
                                              int32_t bits_per_pixel) {
  Surfaces s;
  s.image = gdi::UniqueObject(gdi::CreateDeviceBitmap(width, height, bits_per_pixel));
  s.picture = gdi::UniqueObject(gdi::CreateDeviceBitmap(width, height, bits_per_pixel));
  s.screen = gdi::UniqueObject(gdi::CreateDeviceBitmap(width, height, bits_per_pixel));
  if (s.image.get() == 0 || s.picture.get() == 0 || s.screen.get() == 0) {
    throw ControlError("The picture box cannot hold a picture of " +
                       SizeText(width, height, bits_per_pixel) + ".");
  }
  s.image_dc = gdi::UniqueObject(gdi::CreateMemoryDC(s.image.get()));
  // The box is neither copied nor moved, so `this` outlives its contexts.
  s.screen_dc = gdi::UniqueObject(gdi::CreateWindowDC(s.screen.get(), [this] { OnScreenDrawn(); }));
  const std::optional<gdi::DeviceBitmapView> image = gdi::AccessBitmap(s.image.get());
  const std::optional<gdi::DeviceBitmapView> picture = gdi::AccessBitmap(s.picture.get());
  const std::optional<gdi::DeviceBitmapView> screen = gdi::AccessBitmap(s.screen.get());
  if (s.image_dc.get() == 0 || s.screen_dc.get() == 0 || !image || !picture || !screen) {
    throw ControlError("The picture box cannot draw on a picture of " +
                       SizeText(width, height, bits_per_pixel) + ".");
  }
  s.image_view = *image;
  s.picture_view = *picture;
  s.screen_view = *screen;
  return s;
}

void PictureBox::LoadPicture(int32_t width, int32_t height, std::span<const uint8_t> dib24) {
  const std::optional<int32_t> stride = gdi::DibScanLineBytes(width);
  if (!stride || height < 0) {
    throw ControlError("The picture box cannot load a picture of " + std::to_string(width) +
                       " x " + std::to_string(height) + " pixels.");
  }
  const int64_t needed = int64_t{*stride} * height;
  if (static_cast<int64_t>(dib24.size()) < needed) {
    throw ControlError("The picture's pixel data holds " + std::to_string(dib24.size()) +
                       " bytes where its size needs " + std::to_string(needed) + ".");
  }
  Surfaces next = MakeSurfaces(width, height, bits_per_pixel_);
  if (width > 0 && height > 0) {
    const gdi::BITMAPINFO info = gdi::Dib24Info(width, height);
    // The image's context is a memory one: this drawing calls no repaint.
    if (gdi::StretchDIBits(next.image_dc.get(), 0, 0, width, height, 0, 0, width, height, dib24,
                           info, gdi::DIB_RGB_COLORS, gdi::SRCCOPY) != height) {
      throw ControlError("The picture box cannot convert the picture to " +
                         std::to_string(bits_per_pixel_) + " bits per pixel.");
    }
  }
  CopyBits(next.image_view, next.picture_view);
  CopyBits(next.image_view, next.screen_view);
  surfaces_ = std::move(next);
  scale_width_ = static_cast<float>(width);
  scale_height_ = static_cast<float>(height);
  screen_shown_ = false;
  screen_matches_picture_ = true;
}

void PictureBox::SetScaleSize(float width, float height) {
  scale_width_ = width;
  scale_height_ = height;
}

gdi::DeviceBitmapView PictureBox::Shown() const {
  return screen_shown_ ? surfaces_.screen_view : surfaces_.picture_view;
}

bitmap::PictureObject PictureBox::Image() { return {surfaces_.image.get()}; }

gdi::HDC PictureBox::hDC() {
  if (auto_redraw_) return surfaces_.image_dc.get();
  if (!screen_shown_ && !screen_matches_picture_) {
    CopyBits(surfaces_.picture_view, surfaces_.screen_view);
    screen_matches_picture_ = true;
  }
  return surfaces_.screen_dc.get();
}

float PictureBox::ScaleWidth() { return scale_width_; }

float PictureBox::ScaleHeight() { return scale_height_; }

int16_t PictureBox::AutoRedraw() { return auto_redraw_ ? bitmap::kTrue : bitmap::kFalse; }

void PictureBox::SetAutoRedraw(int16_t value) { auto_redraw_ = value == bitmap::kTrue; }

void PictureBox::SetPicture(const bitmap::PictureObject& picture) {
  const std::optional<gdi::DeviceBitmapView> source = gdi::AccessBitmap(picture.Handle);
  if (!source) {
    throw ControlError("The picture box was given no picture (handle " +
                       std::to_string(picture.Handle) + ").");
  }
  if (!SameFormat(*source, surfaces_.picture_view)) {
    throw ControlError("The picture box cannot show a picture of " +
                       SizeText(source->width, source->height, source->bits_per_pixel) +
                       "; it holds " +
                       SizeText(surfaces_.picture_view.width, surfaces_.picture_view.height,
                                bits_per_pixel_) +
                       ".");
  }
  if (picture.Handle == surfaces_.picture.get()) return;
  CopyBits(*source, surfaces_.picture_view);
  screen_matches_picture_ = false;
}

void PictureBox::Refresh() {
  screen_shown_ = false;
  if (repaint_) repaint_();
}

void PictureBox::OnScreenDrawn() {
  screen_shown_ = true;
  screen_matches_picture_ = false;
  if (repaint_) repaint_();
}

}  // namespace surface
