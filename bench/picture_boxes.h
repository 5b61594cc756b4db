// MakeLoadedBox: a headless picture box holding a picture of pseudo-random
// levels, the same picture for the same arguments, for the change benchmarks.
#ifndef BENCH_PICTURE_BOXES_H_
#define BENCH_PICTURE_BOXES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bitmap/surface/picture_surface.h"
#include "platform/surface/picture_box.h"

// A box at `bits_per_pixel` loaded with a `width` x `height` picture whose
// bytes are `lowest` + 0..levels-1 (levels 1..256), auto-redraw as given.
inline std::unique_ptr<surface::PictureBox> MakeLoadedBox(int32_t width, int32_t height,
                                                          int32_t bits_per_pixel, bool auto_redraw,
                                                          uint32_t lowest, uint32_t levels) {
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> dib(stride * static_cast<size_t>(height));
  uint32_t seed = 12345;
  for (uint8_t& byte : dib) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(lowest + (seed >> 24) % levels);
  }
  auto box = std::make_unique<surface::PictureBox>(1, 1, bits_per_pixel);
  box->LoadPicture(width, height, dib);
  box->SetAutoRedraw(auto_redraw ? bitmap::kTrue : bitmap::kFalse);
  return box;
}

#endif  // BENCH_PICTURE_BOXES_H_
