// CopyBitmapBits and the copy-on-write behind it: a bitmap that shares
// another's bytes reads as a copy of them, every later write into either
// leaves the other as it was, byte for byte, and writes the same bytes as
// into a bitmap that shares nothing, padding and unused bytes included.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/gdi.h"
#include "tests/gdi/pixel_reference.h"

namespace {

using gdi_test::Bytes;

struct Size {
  int32_t width, height, bpp;
};

size_t ByteCount(const Size& s) {
  return gdi_test::DeviceStride(s.width, s.bpp) * static_cast<size_t>(s.height);
}

// A bitmap of `s` holding `bytes` (its whole byte count).
gdi::UniqueObject BitmapHolding(const Size& s, const std::vector<uint8_t>& bytes) {
  gdi::UniqueObject bitmap(gdi::CreateDeviceBitmap(s.width, s.height, s.bpp));
  const int32_t count = static_cast<int32_t>(bytes.size());
  EXPECT_EQ(gdi::SetBitmapBits(bitmap.get(), count, bytes), count);
  return bitmap;
}

// One write into a bitmap of size `s`, drawn from `seed`.
struct Write {
  std::string name;
  std::function<void(gdi::HBITMAP bitmap, const Size& s, unsigned seed)> apply;
};

void Draw(gdi::HBITMAP bitmap, const Size& s, unsigned seed, int32_t x_dest, size_t dib_lines) {
  const gdi::UniqueObject dc(gdi::CreateMemoryDC(bitmap));
  const std::vector<uint8_t> dib =
      gdi_test::RandomBytes(gdi_test::DibStride(s.width) * dib_lines, seed);
  gdi::StretchDIBits(dc.get(), x_dest, 0, s.width, s.height, 0, 0, s.width, s.height, dib,
                     gdi::Dib24Info(s.width, s.height), gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
}

void Set(gdi::HBITMAP bitmap, const Size& s, unsigned seed, size_t lines_short,
         size_t bytes_short) {
  const size_t count = ByteCount(s) - lines_short * gdi_test::DeviceStride(s.width, s.bpp);
  const std::vector<uint8_t> bytes = gdi_test::RandomBytes(count - bytes_short, seed);
  gdi::SetBitmapBits(bitmap, static_cast<int32_t>(count), bytes);
}

std::vector<Write> Writes() {
  return {
      {"whole drawing", [](gdi::HBITMAP b, const Size& s,
                           unsigned seed) { Draw(b, s, seed, 0, static_cast<size_t>(s.height)); }},
      {"drawing clipped on the left",
       [](gdi::HBITMAP b, const Size& s, unsigned seed) {
         Draw(b, s, seed, 1, static_cast<size_t>(s.height));
       }},
      {"drawing clipped on the right",
       [](gdi::HBITMAP b, const Size& s, unsigned seed) {
         Draw(b, s, seed, -1, static_cast<size_t>(s.height));
       }},
      {"drawing from a span a line short",
       [](gdi::HBITMAP b, const Size& s, unsigned seed) {
         Draw(b, s, seed, 0, static_cast<size_t>(s.height) - 1);
       }},
      {"whole SetBitmapBits",
       [](gdi::HBITMAP b, const Size& s, unsigned seed) { Set(b, s, seed, 0, 0); }},
      {"SetBitmapBits a line short",
       [](gdi::HBITMAP b, const Size& s, unsigned seed) { Set(b, s, seed, 1, 0); }},
      {"SetBitmapBits from a span a byte short",
       [](gdi::HBITMAP b, const Size& s, unsigned seed) { Set(b, s, seed, 0, 1); }},
  };
}

// Widths with and without padding bytes at every depth (24-bit odd widths
// have one a scan line).
const Size kSizes[] = {{2, 3, 24}, {3, 3, 24}, {5, 4, 24}, {400, 3, 24}, {2, 3, 32},
                       {3, 3, 32}, {3, 3, 16}, {5, 2, 16}, {401, 2, 32}};

// A bitmap made sharing another's bytes: the same record and bytes, in the
// same memory until one of the two is written, then each its own; none for
// a handle that names no bitmap.
TEST(CreateSharedBitmap, HoldsTheSameBytesUntilEitherIsWritten) {
  for (const Size& s : kSizes)
    for (const bool into_shared : {true, false}) {
      SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << " at " << s.bpp << ", "
                                      << (into_shared ? "into the new one" : "into the first"));
      const std::vector<uint8_t> bytes = gdi_test::RandomBytes(ByteCount(s), 5);
      const gdi::UniqueObject from = BitmapHolding(s, bytes);
      const gdi::UniqueObject shared(gdi::CreateSharedBitmap(from.get()));
      ASSERT_NE(shared.get(), 0);
      gdi::BITMAP a{}, b{};
      ASSERT_EQ(gdi::GetObjectA(from.get(), 24, a), 24);
      ASSERT_EQ(gdi::GetObjectA(shared.get(), 24, b), 24);
      EXPECT_EQ(std::tie(a.bmWidth, a.bmHeight, a.bmWidthBytes, a.bmBitsPixel),
                std::tie(b.bmWidth, b.bmHeight, b.bmWidthBytes, b.bmBitsPixel));
      EXPECT_EQ(gdi::AccessBitmap(shared.get())->bits.data(),
                gdi::AccessBitmap(from.get())->bits.data());
      EXPECT_EQ(Bytes(shared.get()), bytes);

      Set(into_shared ? shared.get() : from.get(), s, 6, 0, 0);
      EXPECT_EQ(Bytes(into_shared ? from.get() : shared.get()), bytes);
      EXPECT_NE(Bytes(into_shared ? shared.get() : from.get()), bytes);
    }
  EXPECT_EQ(gdi::CreateSharedBitmap(0), 0);
  const gdi::HBITMAP gone = gdi::CreateDeviceBitmap(2, 2, 32);
  gdi::DeleteObject(gone);
  EXPECT_EQ(gdi::CreateSharedBitmap(gone), 0);
}

TEST(CopyBitmapBits, TheTargetReadsAsACopyAndCallsNoShown) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << " at " << s.bpp);
    const std::vector<uint8_t> bytes = gdi_test::RandomBytes(ByteCount(s), 1);
    const gdi::UniqueObject from = BitmapHolding(s, bytes);
    gdi::UniqueObject to(gdi::CreateDeviceBitmap(s.width, s.height, s.bpp));
    int shown = 0;
    const gdi::UniqueObject window(gdi::CreateWindowDC(to.get(), [&shown] { ++shown; }));
    ASSERT_TRUE(gdi::CopyBitmapBits(from.get(), to.get()));
    EXPECT_EQ(Bytes(to.get()), bytes);
    std::vector<uint8_t> read(bytes.size());
    EXPECT_EQ(gdi::GetBitmapBits(to.get(), static_cast<int32_t>(read.size()), read),
              static_cast<int32_t>(read.size()));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(Bytes(from.get()), bytes);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(gdi::CopyBitmapBits(to.get(), to.get()));
    EXPECT_EQ(Bytes(to.get()), bytes);
  }
}

// Each write goes into one of two bitmaps sharing bytes and must give what
// it gives in a bitmap that shares nothing, while the other, and a view of
// it taken before, keep the shared bytes. The target's own old bytes become
// a spare buffer before the write, so a write that wrongly kept a recycled
// buffer's padding or unused bytes would show here.
TEST(CopyBitmapBits, AWriteIntoEitherLeavesTheOtherAsItWas) {
  for (const Size& s : kSizes)
    for (const Write& write : Writes())
      for (const bool into_target : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << s.width << " x " << s.height << " at " << s.bpp << ", " << write.name
                     << " into the " << (into_target ? "target" : "source"));
        const std::vector<uint8_t> shared = gdi_test::RandomBytes(ByteCount(s), 2);
        const gdi::UniqueObject from = BitmapHolding(s, shared);
        const gdi::UniqueObject to = BitmapHolding(s, gdi_test::RandomBytes(ByteCount(s), 3));
        ASSERT_TRUE(gdi::CopyBitmapBits(from.get(), to.get()));

        const gdi::UniqueObject reference = BitmapHolding(s, shared);
        write.apply(reference.get(), s, 4);
        const gdi::HBITMAP written = into_target ? to.get() : from.get();
        const gdi::HBITMAP other = into_target ? from.get() : to.get();
        const gdi::DeviceBitmapView other_view = *gdi::AccessBitmap(other);
        write.apply(written, s, 4);

        EXPECT_EQ(Bytes(written), Bytes(reference.get()));
        EXPECT_EQ(Bytes(other), shared);
        EXPECT_EQ(std::vector<uint8_t>(other_view.bits.begin(), other_view.bits.end()), shared);
      }
}

TEST(CopyBitmapBits, RecycledBuffersKeepEveryWriteExact) {
  // The steady state of a change: write the image, share it into the picture,
  // again and again, so that the two swap buffers.
  for (const Size& s : kSizes) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.height << " at " << s.bpp);
    const gdi::UniqueObject image = BitmapHolding(s, gdi_test::RandomBytes(ByteCount(s), 5));
    const gdi::UniqueObject picture = BitmapHolding(s, gdi_test::RandomBytes(ByteCount(s), 6));
    const gdi::UniqueObject reference = BitmapHolding(s, Bytes(image.get()));
    const std::vector<Write> writes = Writes();
    for (unsigned round = 0; round < 12; ++round) {
      const Write& write = writes[round % writes.size()];
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << write.name);
      const std::vector<uint8_t> before = Bytes(picture.get());
      write.apply(image.get(), s, 10 + round);
      write.apply(reference.get(), s, 10 + round);
      ASSERT_EQ(Bytes(image.get()), Bytes(reference.get()));
      ASSERT_EQ(Bytes(picture.get()), before);
      ASSERT_TRUE(gdi::CopyBitmapBits(image.get(), picture.get()));
      ASSERT_EQ(Bytes(picture.get()), Bytes(reference.get()));
    }
  }
}

TEST(CopyBitmapBits, DeletingEitherKeepsTheOther) {
  const Size s{5, 3, 24};
  for (const bool delete_source : {true, false}) {
    SCOPED_TRACE(delete_source ? "source deleted" : "target deleted");
    const std::vector<uint8_t> bytes = gdi_test::RandomBytes(ByteCount(s), 7);
    gdi::UniqueObject from = BitmapHolding(s, bytes);
    gdi::UniqueObject to(gdi::CreateDeviceBitmap(s.width, s.height, s.bpp));
    ASSERT_TRUE(gdi::CopyBitmapBits(from.get(), to.get()));
    gdi::UniqueObject& kept = delete_source ? to : from;
    const gdi::DeviceBitmapView view = *gdi::AccessBitmap(kept.get());
    (delete_source ? from : to).Reset();
    EXPECT_EQ(std::vector<uint8_t>(view.bits.begin(), view.bits.end()), bytes);
    // Bitmaps made and written after the delete take no bytes from the kept one.
    const gdi::UniqueObject fresh = BitmapHolding(s, gdi_test::RandomBytes(ByteCount(s), 8));
    Draw(fresh.get(), s, 9, 0, static_cast<size_t>(s.height));
    EXPECT_EQ(Bytes(kept.get()), bytes);
    // The kept one, alone with its bytes again, is written like any other.
    const gdi::UniqueObject reference = BitmapHolding(s, bytes);
    Draw(kept.get(), s, 10, 1, static_cast<size_t>(s.height));
    Draw(reference.get(), s, 10, 1, static_cast<size_t>(s.height));
    EXPECT_EQ(Bytes(kept.get()), Bytes(reference.get()));
  }
}

TEST(CopyBitmapBits, RefusesAnotherSizeOrDepthAndChangesNothing) {
  const Size s{3, 2, 24};
  const Size others[] = {{4, 2, 24}, {3, 3, 24}, {3, 2, 32}, {2, 3, 24}, {0, 0, 24}};
  const std::vector<uint8_t> bytes = gdi_test::RandomBytes(ByteCount(s), 11);
  const gdi::UniqueObject bitmap = BitmapHolding(s, bytes);
  for (const Size& o : others) {
    SCOPED_TRACE(testing::Message() << o.width << " x " << o.height << " at " << o.bpp);
    const gdi::UniqueObject other(gdi::CreateDeviceBitmap(o.width, o.height, o.bpp));
    const std::vector<uint8_t> other_bytes = Bytes(other.get());
    EXPECT_FALSE(gdi::CopyBitmapBits(bitmap.get(), other.get()));
    EXPECT_FALSE(gdi::CopyBitmapBits(other.get(), bitmap.get()));
    EXPECT_EQ(Bytes(bitmap.get()), bytes);
    EXPECT_EQ(Bytes(other.get()), other_bytes);
  }
}

TEST(CopyBitmapBits, RefusesHandlesThatNameNoBitmapAndChangesNothing) {
  const Size s{3, 2, 32};
  const std::vector<uint8_t> bytes = gdi_test::RandomBytes(ByteCount(s), 12);
  const gdi::UniqueObject bitmap = BitmapHolding(s, bytes);
  const gdi::HBITMAP stale = gdi::CreateDeviceBitmap(s.width, s.height, s.bpp);
  ASSERT_TRUE(gdi::DeleteObject(stale));
  const gdi::UniqueObject dc(gdi::CreateMemoryDC(bitmap.get()));
  const gdi::HGDIOBJ bad[] = {0, -1, stale, dc.get(), 1 << 30};
  for (const gdi::HGDIOBJ h : bad) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(gdi::CopyBitmapBits(h, bitmap.get()));
    EXPECT_FALSE(gdi::CopyBitmapBits(bitmap.get(), h));
    EXPECT_EQ(Bytes(bitmap.get()), bytes);
  }
  EXPECT_FALSE(gdi::AccessBitmap(stale));
}

}  // namespace
