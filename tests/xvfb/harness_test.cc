// Tests of the X test harness itself: the XWD reader on dumps built here and
// on dumps of a window with a known pattern, the model of the DIB change,
// the steps of a sweep told apart from other pictures, and the
// child-process helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/child_process.h"
#include "tests/xvfb/mutter_compositor.h"
#include "tests/xvfb/scaled_picture.h"
#include "tests/xvfb/weston_compositor.h"
#include "tests/xvfb/x_display.h"
#include "tests/xvfb/xwd_image.h"

namespace xvfb {
namespace {

// The properties of a dump that vary between the tests; MakeDump fixes the rest, such as the size
// and the name.
struct DumpLayout {
  uint32_t bits_per_pixel;
  uint32_t byte_order;  // 0 LSBFirst, 1 MSBFirst
  ChannelMasks masks;
};

// Header words are big-endian whatever the layout's byte order, which applies to the pixels alone.
// The second word, 7, is therefore written as 0, 0, 0, 7, with its low byte at offset 7 of the
// dump.
void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A 3 x 2 dump with a window name, two colour entries and padded scan lines,
// holding the pixel values `pixels` (row by row).
std::vector<uint8_t> MakeDump(const DumpLayout& layout, const std::vector<uint32_t>& pixels,
                              uint32_t visual_class = 4) {
  const std::string name = "fixture";
  // The 25 words take 100 bytes, and the name with its closing zero 8 more, so the header size is
  // 108. The reader has to use this size to find the colour entries.
  const uint32_t header_size = 100 + static_cast<uint32_t>(name.size()) + 1;
  const uint32_t pixel_bytes = layout.bits_per_pixel / 8;
  // Rounds the line up to 4 bytes and adds 4 more: 9 bytes at 24 bits become 12 + 4 = 16, and 6
  // bytes at 16 bits become 8 + 4 = 12. A reader that worked out the line length from the width
  // instead of reading it from the header would lose its place in the second row.
  const uint32_t bytes_per_line = (3 * pixel_bytes + 3) / 4 * 4 + 4;
  // The order is that of the XWD header, so values can be changed in place but not moved. The
  // depth is 16 for 16 bits per pixel and 24 for every other layout.
  const uint32_t fields[25] = {header_size,
                               7,
                               2,
                               layout.bits_per_pixel == 16 ? 16u : 24u,
                               3,
                               2,
                               0,
                               layout.byte_order,
                               32,
                               layout.byte_order,
                               32,
                               layout.bits_per_pixel,
                               bytes_per_line,
                               visual_class,
                               layout.masks.red,
                               layout.masks.green,
                               layout.masks.blue,
                               8,
                               2,
                               2,
                               3,
                               2,
                               0,
                               0,
                               0};
  std::vector<uint8_t> dump;
  for (const uint32_t f : fields) PutBig32(dump, f);
  dump.insert(dump.end(), name.begin(), name.end());
  dump.push_back(0);
  // A reader that did not step over these 24 bytes would return 0xAB bytes as pixels.
  dump.insert(dump.end(), 2 * 12, 0xAB);  // colour entries, skipped
  for (int y = 0; y < 2; ++y) {
    // The padding is filled with a value other than zero, so that it shows if it is read as part
    // of a pixel.
    std::vector<uint8_t> line(bytes_per_line, 0xEE);
    for (uint32_t x = 0; x < 3; ++x) {
      const uint32_t value = pixels[static_cast<size_t>(y) * 3 + x];
      for (uint32_t i = 0; i < pixel_bytes; ++i) {
        // At 24 bits, 0x123456 is stored as 12 34 56 with the most significant byte first (shifts
        // 16, 8, 0) and as 56 34 12 with the least significant first (shifts 0, 8, 16).
        const uint32_t shift = layout.byte_order == 1 ? (pixel_bytes - 1 - i) * 8 : i * 8;
        line[x * pixel_bytes + i] = static_cast<uint8_t>(value >> shift);
      }
    }
    dump.insert(dump.end(), line.begin(), line.end());
  }
  return dump;
}

constexpr ChannelMasks kRgb888{0xFF0000, 0x00FF00, 0x0000FF};
constexpr ChannelMasks kRgb565{0xF800, 0x07E0, 0x001F};

class XwdLayoutTest : public testing::TestWithParam<DumpLayout> {};

// Runs once for each layout below, building a dump and expecting the reader to return the very
// values that went in.
TEST_P(XwdLayoutTest, ReadsEveryPixelInItsByteOrder) {
  const DumpLayout layout = GetParam();
  const uint32_t all = layout.masks.red | layout.masks.green | layout.masks.blue;
  // Masked so that each value fits the layout: with 5-6-5, `all` is 0xFFFF and 0x123456 becomes
  // 0x3456. Unmasked, the 16-bit dumps would lose the high bits and the comparison below would
  // fail. Values whose bytes differ, such as this one, also show a wrong byte order.
  const std::vector<uint32_t> pixels{0x123456 & all, 0xFEDCBA & all, all, 0,
                                     0x0F0F0F & all, 0xF0F0F0 & all};
  const std::vector<uint8_t> dump = MakeDump(layout, pixels);
  const XwdImage image = ParseXwd(dump);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.masks, layout.masks);
  EXPECT_EQ(image.pixels, pixels);
  // The last scan line counts with its padding: one byte short is refused.
  EXPECT_THROW(static_cast<void>(ParseXwd(std::span(dump).first(dump.size() - 1))), XwdFormatError);
}

INSTANTIATE_TEST_SUITE_P(Layouts, XwdLayoutTest,
                         testing::Values(DumpLayout{32, 0, kRgb888}, DumpLayout{32, 1, kRgb888},
                                         DumpLayout{24, 0, kRgb888}, DumpLayout{24, 1, kRgb888},
                                         DumpLayout{16, 0, kRgb565}, DumpLayout{16, 1, kRgb565}),
                         [](const testing::TestParamInfo<DumpLayout>& layout_info) {
                           // Gives names such as 16BitsMsbFirst; GoogleTest needs each to be
                           // unique and made of letters, digits or underscores.
                           return std::to_string(layout_info.param.bits_per_pixel) + "Bits" +
                                  (layout_info.param.byte_order == 1 ? "MsbFirst" : "LsbFirst");
                         });

TEST(XwdFormatTest, RefusesWhatItDoesNotRead) {
  const std::vector<uint32_t> pixels(6, 0);
  // The layout is one that is read with MakeDump's default visual class of 4, so the class alone
  // has to cause the refusal.
  EXPECT_THROW(static_cast<void>(ParseXwd(MakeDump({32, 0, kRgb888}, pixels, /*visual_class=*/3))),
               XwdFormatError);
  EXPECT_THROW(static_cast<void>(ParseXwd(MakeDump({8, 0, kRgb888}, pixels))), XwdFormatError);
  std::vector<uint8_t> dump = MakeDump({32, 0, kRgb888}, pixels);
  // One byte short of the 100 bytes of fixed header words.
  EXPECT_THROW(static_cast<void>(ParseXwd(std::span(dump).first(99))), XwdFormatError);
  // Offset 7 is the low byte of the second header word, so this turns the 7 that MakeDump wrote
  // into 6.
  dump[7] = 6;  // file version
  EXPECT_THROW(static_cast<void>(ParseXwd(dump)), XwdFormatError);
}

TEST(ChannelTest, WidensByRepeatingTopBits) {
  // Red is at its highest 5-bit level, 31, and has to reach 255, not the 248 that a plain shift
  // would give.
  EXPECT_EQ(ToRgb888(0xF800, kRgb565), 0xFF0000u);
  EXPECT_EQ(ToRgb888(0x0020, kRgb565), 0x000400u);  // g6 = 1 gives 4
  // Red and blue are 16 of 31: 16 << 3 | 16 >> 2 = 132 = 0x84. Green is 32 of 63: 32 << 2 | 32 >>
  // 4 = 130 = 0x82.
  EXPECT_EQ(ToRgb888(0x8000 | 0x0400 | 0x0010, kRgb565), 0x848284u);
  EXPECT_EQ(ToRgb888(0xABCDEF, kRgb888), 0xABCDEFu);
}

// Widening only adds low bits and narrowing drops them again, so a table that changes nothing must
// give back every pixel. Level 17 of 5 bits becomes 136 | 4 = 140, and 140 >> 3 is 17.
TEST(ApplyTableTest, IdentityTableKeepsEvery565Pixel) {
  const auto identity = TableForText("100");
  ASSERT_TRUE(identity);
  XwdImage all{.width = 256,
               .height = 256,
               .depth = 16,
               .bits_per_pixel = 16,
               .masks = kRgb565,
               .pixels = {}};
  // The 256 x 256 picture has room for exactly the 65536 values a 16-bit pixel can take.
  for (uint32_t p = 0; p < 65536; ++p) all.pixels.push_back(p);
  EXPECT_EQ(ApplyTable(all, *identity), all);
}

TEST(ApplyTableTest, MapsEvery8BitLevelOfEveryChannel) {
  const auto table = TableForText("150");
  ASSERT_TRUE(table);
  XwdImage levels{
      .width = 256, .height = 1, .depth = 24, .bits_per_pixel = 32, .masks = kRgb888, .pixels = {}};
  // Green runs against red and blue, so that a mix-up of green with either of them shows. The top
  // byte lies outside the masks and must come through as 0xFF.
  for (uint32_t i = 0; i < 256; ++i)
    levels.pixels.push_back(0xFF000000u | (i << 16) | ((255 - i) << 8) | i);
  const XwdImage mapped = ApplyTable(levels, *table);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t t = static_cast<uint32_t>((*table)[i]);
    const uint32_t u = static_cast<uint32_t>((*table)[255 - i]);
    EXPECT_EQ(mapped.pixels[i], 0xFF000000u | (t << 16) | (u << 8) | t) << "level " << i;
  }
  // These two fix the table itself, which the loop above takes as given: at 150 percent, 100
  // becomes 150, and 200 would become 300 but stops at 255.
  EXPECT_EQ(mapped.pixels[100] & 0xFF, 150u);
  EXPECT_EQ(mapped.pixels[200] & 0xFF, 255u);
}

// A 4 x 2 picture before and after a change that leaves column 2 alone, and
// pictures on the way: the sweep's steps give their columns, anything else
// (the two pictures themselves, a change that is not on the left, a size
// that differs) none.
TEST(SweptColumnsTest, TellsTheStepsOfASweepFromOtherPictures) {
  // The pixels go row by row: the top row is 1 to 4 and the bottom row 5 to 8, so column x holds x
  // + 1 and x + 5.
  const XwdImage before{.width = 4,
                        .height = 2,
                        .depth = 24,
                        .bits_per_pixel = 32,
                        .masks = kRgb888,
                        .pixels = {1, 2, 3, 4, 5, 6, 7, 8}};
  XwdImage after = before;
  // Each changed pixel is 10 higher; column 2 keeps 3 and 7 and thus looks the same in both
  // pictures.
  after.pixels = {11, 12, 3, 14, 15, 16, 7, 18};
  // Copies `before` with other pixels, so that size and masks agree and the pixels alone decide
  // the result.
  const auto with = [&before](std::vector<uint32_t> pixels) {
    XwdImage picture = before;
    picture.pixels = std::move(pixels);
    return picture;
  };
  struct Case {
    const char* name;
    XwdImage seen;
    std::optional<int> swept;
  };
  XwdImage narrower = before.Crop(0, 0, 3, 2);
  // In the case "up to the column that stays", columns 0 and 1 show `after`, column 2 fits both
  // pictures and column 3 is still 4 and 8, which gives 3. Half a column is neither old nor new:
  // the count stops at 0, and column 0 then fails the comparison with `before`. In the case after
  // it, the count stops at 1 and column 3 fails in the same way.
  const Case cases[] = {
      {"before", before, std::nullopt},
      {"after", after, std::nullopt},
      {"one column", with({11, 2, 3, 4, 15, 6, 7, 8}), 1},
      {"up to the column that stays", with({11, 12, 3, 4, 15, 16, 7, 8}), 3},
      {"half a column", with({11, 2, 3, 4, 5, 6, 7, 8}), std::nullopt},
      {"a column past the swept ones", with({11, 2, 3, 14, 15, 6, 7, 18}), std::nullopt},
      {"a pixel neither", with({11, 2, 3, 4, 15, 6, 7, 99}), std::nullopt},
      {"another size", narrower, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SweptColumns(before, after, c.seen), c.swept) << c.name;
  }
}

TEST(TableForTextTest, OverflowingTextsGiveNoTable) {
  // This is 10 to the power 39 and the next text 10 to the power 10; both have to end in a
  // base::Error within TableForText.
  EXPECT_FALSE(TableForText("1" + std::string(39, '0')));
  EXPECT_FALSE(TableForText("10000000000"));
  // A text without a number is not an overflow and still gets a table.
  EXPECT_TRUE(TableForText("abc"));
}

// A scene graph as weston 10 prints it, cut short: a cursor, a pop-up, a
// window with client-side decorations, and the shell's background.
constexpr char kSceneGraph[] = R"(Output 0 (screen0):
	position: (0, 0) -> (1024, 768)
Layer 1 (pos 0xfffffffe):
	View 0 (role wl_pointer-cursor, PID 23902, surface ID 29, cursor, 0x5623fe998650):
		position: (251, 419) -> (275, 443)
		[not opaque]
Layer 5 (pos 0x50000000):
	View 0 (role xdg_popup, PID 23902, surface ID 30, [no description available], 0x5623fe999120):
		position: (257, 439) -> (468, 459)
		[fully opaque]
		[buffer not available]
	View 1 (role xdg_toplevel, PID 23902, surface ID 7, top-level window 'A, b - c' of app, 0x5623fe997670):
		position: (152, 48) -> (577, 514)
		[opaque: (155, 78) -> (574, 511)]
Layer 6 (pos 0x2):
	View 0 (role (null), PID 23668, surface ID 18, background for output screen0, 0x5623fe995420):
		position: (0, 0) -> (1024, 768)
		[fully opaque]
)";

TEST(SceneGraphTest, ReadsTheShellSurfacesFromTheTopDown) {
  const std::vector<View> views = ParseShellViews(kSceneGraph);
  // The cursor and the background are views in the graph too, but have no shell role and must be
  // left out. The pop-up comes first because its layer entry is printed above the window's.
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].role, "xdg_popup");
  EXPECT_EQ(views[0].surface_id, 30);
  EXPECT_EQ(views[0].position, (Rect{257, 439, 468, 459}));
  // The graph prints "[fully opaque]" without a rectangle, so the opaque area has to be filled in
  // from the position.
  EXPECT_EQ(views[0].opaque, views[0].position);
  EXPECT_EQ(views[1].role, "xdg_toplevel");
  EXPECT_EQ(views[1].surface_id, 7);
  // The title itself contains a comma, so the label cannot simply end at the first one.
  EXPECT_EQ(views[1].label, "top-level window 'A, b - c' of app");
  EXPECT_EQ(views[1].position, (Rect{152, 48, 577, 514}));
  // Smaller than the position by 3 pixels on the left and 30 at the top, so the two rectangles
  // must be read separately.
  EXPECT_EQ(views[1].opaque, (Rect{155, 78, 574, 511}));
}

// Weston's own notices pass; its repaint-delay warning passes with the line
// that follows it, and that line alone does not; every other warning stays.
TEST(WestonWarningsTest, AllowsOnlyWestonsOwnTimingAndDebugNotices) {
  struct Case {
    const char* what;
    std::string log;
    std::string warnings;
  };
  // The two lines are kept apart so that the cases can join them, drop one or put another warning
  // in front.
  const std::string delay =
      "[00:38:07.512] Warning: computed repaint delay is unreasonable: -1374 msec\n";
  const std::string once = "[00:38:07.512] Warning: the above message will not be printed again.\n";
  const std::string client = "[00:38:08.020] warning: client 12 sent an invalid request\n";
  // The expected text is the part of the log that must be kept, unchanged and in order. The last
  // case has no "warning" in its line, so a failure message must count by its own wording.
  const Case cases[] = {
      {"clean", "[00:38:07.001] weston 10.0.1\n", ""},
      {"debug notice", "[00:38:07.001] WARNING: debug protocol has been enabled. Insecure.\n", ""},
      {"repaint delay, both lines", delay + once, ""},
      {"repaint delay, first line only", delay, ""},
      {"the second line alone", once, once},
      {"the second line after another warning", client + once, client + once},
      {"a client's warning after the delay", delay + once + client, client},
      {"an error", "[00:38:07.700] failed to create output\n",
       "[00:38:07.700] failed to create output\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(WestonWarnings(c.log), c.warnings) << c.what;
}

// Weston's protocol log, as weston 14 writes it (weston 10 leaves out the
// PID): the program's window, a press that goes to the shell's background,
// then one to the window, and an error weston sends a client.
constexpr char kWestonProtocol[] =
    R"([2027-01-03 03:33:32.365][proto] client 0x55b7cd652000 (PID 6563) rq xdg_toplevel@20.set_title("Prog - failed")
[2027-01-03 03:33:32.370][proto] client 0x55b7cd641000 (PID 6550) ev wl_pointer@20.enter(5, wl_surface@18, 798.000000, 384.000000)
[2027-01-03 03:33:32.371][proto] client 0x55b7cd641000 (PID 6550) ev wl_pointer@20.button(9, 3650884624, 272, 1)
[2027-01-03 03:33:32.372][proto] client 0x55b7cd641000 (PID 6550) rq wl_pointer@20.set_cursor(5, wl_surface@29, 4, 4)
[2027-01-03 03:33:34.350][proto] client 0x55b7cd652000 (PID 6563) ev wl_pointer@17.motion(3650884620, 107.500000, 378.000000)
[2027-01-03 03:33:34.352][proto] client 0x55b7cd652000 (PID 6563) ev wl_pointer@17.button(12, 3650884624, 272, 0)
[2027-01-03 03:33:34.353][proto] client 0x55b7cd652000 (PID 6563) ev wl_display@1.error(xdg_surface@30, 3, "invalid size")
)";

TEST(WestonProtocolTest, ReadsThePointerEventsEachClientGot) {
  const std::string log = kWestonProtocol;
  EXPECT_EQ(ClientTitled(log, "Prog - failed"), "0x55b7cd652000 (PID 6563)");
  // The whole title has to match; the start of one finds no client.
  EXPECT_EQ(ClientTitled(log, "Prog"), "");
  const std::string shell = "0x55b7cd641000 (PID 6550)";
  const std::string program = "0x55b7cd652000 (PID 6563)";
  // Four of the seven lines count: requests such as set_cursor, and events of other objects such
  // as wl_display, are skipped. The numbers ahead of the values are not kept: the motion's first
  // argument is a time, and x and y follow it.
  const std::vector<PointerEvent> expected = {
      {.client = shell, .name = "enter", .x = 798, .y = 384},
      {.client = shell, .name = "button", .button = 272, .pressed = true},
      {.client = program, .name = "motion", .x = 107.5, .y = 378},
      {.client = program, .name = "button", .button = 272, .pressed = false},
  };
  EXPECT_EQ(ParsePointerEvents(log), expected);
  EXPECT_TRUE(IsLeftPress(expected[1]));
  // The same button as in the press, but released.
  EXPECT_FALSE(IsLeftPress(expected[3]));
  // Weston 10 names a client by its address alone.
  std::string older = log;
  // Each erase shortens the log, so the inner loop ends once the PID is gone from every line.
  for (const std::string pid : {" (PID 6563)", " (PID 6550)"}) {
    for (size_t at; (at = older.find(pid)) != std::string::npos;) older.erase(at, pid.size());
  }
  EXPECT_EQ(ClientTitled(older, "Prog - failed"), "0x55b7cd652000");
  EXPECT_EQ(ParsePointerEvents(older).size(), expected.size());
  // Of the protocol, only the error counts as a warning, whatever the
  // other lines name.
  EXPECT_EQ(WestonWarnings(log), log.substr(log.rfind("[2027")));
}

// What a client asked of mutter, as WAYLAND_DEBUG=server logs it: the
// window, a tooltip that comes and goes, a message box that takes the
// keyboard focus and goes.
constexpr char kMutterProtocol[] =
    R"([1.000] xdg_wm_base@14.get_xdg_surface(new id xdg_surface@30, wl_surface@28)
[1.001] xdg_surface@30.get_toplevel(new id xdg_toplevel@31)
[1.100]  -> wl_keyboard@20.enter(5, wl_surface@28, array[0])
[2.000] xdg_wm_base@14.get_xdg_surface(new id xdg_surface@40, wl_surface@39)
[2.001] xdg_surface@40.get_popup(new id xdg_popup@41, xdg_surface@30, xdg_positioner@38)
[2.500] xdg_popup@41.destroy()
[3.000] xdg_wm_base@14.get_xdg_surface(new id xdg_surface@44, wl_surface@43)
[3.001] xdg_surface@44.get_toplevel(new id xdg_toplevel@45)
[3.100]  -> wl_keyboard@20.leave(6, wl_surface@28)
[3.101]  -> wl_keyboard@20.enter(7, wl_surface@43, array[0])
[4.000] xdg_toplevel@45.destroy()
)";

TEST(MutterLogTest, CountsShellSurfacesAndSeesTheFocusOnTheNewest) {
  const std::string log = kMutterProtocol;
  // Cuts the log just before the given time, which gives the state after all earlier lines.
  const auto upto = [&](const char* time) { return log.substr(0, log.find(time)); };
  struct Case {
    const char* until;
    ShellSurfaceCount count;
  };
  // With only the first window open, focus_on_newest is false although that window has the focus.
  // The pop-up is counted until its destroy line at 2.500. The second window makes two toplevels
  // from 3.001 on, but the flag turns true only when the enter event at 3.101 names its surface,
  // 43; the leave event before it is not enough.
  const Case cases[] = {
      {"[2.000]", {.toplevels = 1, .popups = 0, .focus_on_newest = false}},
      {"[2.500]", {.toplevels = 1, .popups = 1, .focus_on_newest = false}},
      {"[3.100]", {.toplevels = 2, .popups = 0, .focus_on_newest = false}},
      {"[3.101]", {.toplevels = 2, .popups = 0, .focus_on_newest = false}},
      {"[4.000]", {.toplevels = 2, .popups = 0, .focus_on_newest = true}},
  };
  for (const Case& c : cases) EXPECT_EQ(CountShellSurfaces(upto(c.until)), c.count) << c.until;
  // Destroying the second window takes it off the count, and the flag is false again.
  EXPECT_EQ(CountShellSurfaces(log), (ShellSurfaceCount{.toplevels = 1, .popups = 0}));
  // libwayland 1.23 writes "#" for "@" and pads the time.
  std::string newer = log;
  std::replace(newer.begin(), newer.end(), '@', '#');
  // Only the first time is padded, 7 being the length of "[1.000]", so the search for "[4.000]"
  // below still finds its line.
  newer.replace(newer.find("[1.000]"), 7, "[    1.000]");
  EXPECT_EQ(CountShellSurfaces(newer.substr(0, newer.find("[4.000]"))),
            (ShellSurfaceCount{.toplevels = 2, .popups = 0, .focus_on_newest = true}));
}

// Mutter's own notices of a session it lacks pass, and the protocol's
// requests and events whatever their text; any other warning stays, and an
// error that mutter sends its client.
TEST(MutterLogTest, AllowsOnlyItsOwnSessionServicesAndTiming) {
  // Every line here contains a word such as "Failed", "warning" or "fail", so each must be let
  // through for what it is. The last one is a request whose title only happens to contain such a
  // word.
  const std::string own =
      "dbus-daemon[6558]: [session uid=0 pid=6558] org.freedesktop.DBus.Error.AccessDenied: "
      "Failed to set fd limit to 65536: Operation not permitted\n"
      "Window manager warning: Failed to set environment variable WAYLAND_DISPLAY for "
      "gnome-session: GDBus.Error:org.freedesktop.DBus.Error.NameHasNoOwner\n"
      "(mutter:6564): mutter-WARNING **: 00:49:42.363: Failed to acquire org.freedesktop.locale1 "
      "proxy: Could not connect: No such file or directory\n"
      "(mutter:6564): libmutter-WARNING **: 00:49:42.364: Failed to connect to colord daemon: "
      "Could not connect: No such file or directory\n"
      "[5.000] xdg_toplevel@31.set_title(\"Cannot fail\")\n";
  EXPECT_EQ(MutterWarnings(own), "");
  // The first line has the same "mutter-WARNING" prefix as one that is let through above, so the
  // prefix alone must not decide.
  const std::string other =
      "(mutter:6564): mutter-WARNING **: 00:49:43.000: Client provided invalid geometry\n"
      "[6.000]  -> wl_display@1.error(xdg_surface@30, 3, \"invalid size\")\n";
  // Joined to the allowed lines, so the result shows that those are removed and these kept whole.
  EXPECT_EQ(MutterWarnings(own + other), other);
}

// A picture of two pixels, A and B, shown at 1.5 in a window of three: the
// first device pixel shows A, the last B, and the middle one, whose centre
// lies on their boundary, either; a blend of them is found. The window's
// second row has its centre on the picture's bottom edge and is left out.
TEST(ScaledPictureTest, AcceptsPointSamplesOnlyAt1_5) {
  constexpr uint32_t kA = 0x102030;
  constexpr uint32_t kB = 0x405060;
  // Lies between kA and kB in each channel but equals neither, as a smoothed pixel would.
  constexpr uint32_t kBlend = 0x284058;
  const XwdImage picture{.width = 2,
                         .height = 1,
                         .depth = 24,
                         .bits_per_pixel = 32,
                         .masks = {.red = 0xFF0000, .green = 0xFF00, .blue = 0xFF},
                         .pixels = {kA, kB}};
  struct Case {
    std::vector<uint32_t> first_row;
    bool sampled;
  };
  // The centres 0.5, 1.5 and 2.5 divided by 1.5 give 0.33, 1.0 and 1.67 in the picture. The first
  // lies in A, the last in B and the middle one on the boundary, so only the middle pixel has a
  // choice. The last two cases fail at the first and at the last pixel.
  const Case cases[] = {{{kA, kA, kB}, true},
                        {{kA, kB, kB}, true},
                        {{kA, kBlend, kB}, false},
                        {{kB, kA, kB}, false},
                        {{kA, kA, kA}, false}};
  for (const Case& c : cases) {
    XwdImage window = picture;
    window.width = 3;
    window.height = 2;
    window.pixels = c.first_row;
    // The second row is black, which matches neither colour, so every case would fail if that row
    // were compared. Its centre is at 1.5 / 1.5 = 1.0, the picture's full height.
    window.pixels.insert(window.pixels.end(), {0, 0, 0});
    EXPECT_EQ(DescribeScaledDifference(picture, window, {.left = 0, .top = 0, .ratio = 1.5}) ==
                  std::nullopt,
              c.sampled)
        << std::hex << c.first_row[0] << " " << c.first_row[1] << " " << c.first_row[2];
  }
}

TEST(ChildProcessTest, ToolRunPastItsBoundIsKilled) {
  // The tool would run 30 seconds, so the test ends early only if the bound of 100 ms is enforced.
  const ToolResult result = RunTool({"sleep", "30"}, {}, milliseconds(100));
  EXPECT_TRUE(result.timed_out);
  EXPECT_FALSE(result.Succeeded());
}

TEST(ChildProcessTest, CollectsOutputAndStatus) {
  // Writes a different word to each stream, so that swapped or merged output shows, and ends with
  // a code other than 0 or 1 to tell it from a common failure.
  const ToolResult result =
      RunTool({"sh", "-c", "echo out; echo err >&2; exit 3"}, {{"X", "1"}}, milliseconds(5000));
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err\n");
  EXPECT_TRUE(result.status.exited);
  EXPECT_EQ(result.status.code, 3);
}

TEST(ChildProcessTest, DestroyingEndsTheProgram) {
  TempDir temp;
  // Kept outside the block because the object that knows the pid is gone when it is checked.
  pid_t pid = 0;
  {
    ChildProcess child({"sleep", "30"}, {}, (temp.path() / "log").string());
    pid = child.pid();
    EXPECT_TRUE(child.IsRunning());
  }
  // "kill -0" sends no signal and only asks whether the pid exists. A program that was ended but
  // not reaped would still be found, so this checks the reaping too.
  EXPECT_NE(RunTool({"kill", "-0", std::to_string(pid)}, {}, milliseconds(5000)).status.code, 0);
}

// The fixture window at 24 and at 16 bits per pixel: every pixel as painted,
// 5-6-5 at 16 bits by dropping the low bits; closing it ends it with status 0.
class FixtureWindowTest : public testing::TestWithParam<int> {};

TEST_P(FixtureWindowTest, CaptureShowsThePatternAndCloseEndsIt) {
  const int depth = GetParam();
  XvfbDisplay display(depth);
  const std::filesystem::path log = display.temp_dir() / "fixture.log";
  ChildProcess fixture({FIXTURE_WINDOW_PATH}, display.Environment(), log.string());
  std::vector<WindowId> windows;
  // The condition stores the list it found, so the message can give the number of windows and the
  // code below can use the first one.
  ASSERT_TRUE(
      WaitFor([&] { return (windows = display.VisibleWindowsNamed("^xvfb fixture$")).size() == 1; },
              milliseconds(20000)))
      << "windows named so: " << windows.size() << "; the fixture "
      << (fixture.IsRunning() ? "runs" : "ended") << "; its output:\n"
      << FileText(log.string()) << display.DescribeServer();
  XwdImage expected;
  XwdImage seen;
  const bool matched = WaitFor(
      [&] {
        seen = display.Capture(windows.front());
        // Starts from the capture itself, so size, depth and masks agree and the loop below
        // decides by the pixels alone. That is why width, height and depth are checked separately
        // after the wait. The picture is rebuilt on each poll, as the window may not have been
        // painted yet.
        expected = seen;
        for (int y = 0; y < seen.height; ++y) {
          for (int x = 0; x < seen.width; ++x) {
            const uint32_t r = 4u * static_cast<uint32_t>(x);
            const uint32_t g = 5u * static_cast<uint32_t>(y);
            const uint32_t b = 2u * static_cast<uint32_t>(x + y);
            const size_t i = static_cast<size_t>(y * seen.width + x);
            // At 16 bits, pixel (10, 10) has red 40, green 50 and blue 40, which narrow to 5, 12
            // and 5 and make 0x2985. At 24 bits the top byte is taken from the capture, since the
            // pattern says nothing about it.
            expected.pixels[i] = depth == 16
                                     ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                     : (seen.pixels[i] & 0xFF000000u) | (r << 16) | (g << 8) | b;
          }
        }
        return seen == expected;
      },
      milliseconds(10000));
  EXPECT_EQ(seen.width, 64);
  EXPECT_EQ(seen.height, 48);
  EXPECT_EQ(seen.depth, depth);
  EXPECT_TRUE(matched) << DescribeDifference(expected, seen).value_or("");

  display.RequestClose(windows.front());
  // Waits for the program to end by itself; the bound kills nothing, so a status here means that
  // the close request worked.
  const std::optional<ExitStatus> status = fixture.WaitForExit(milliseconds(20000));
  ASSERT_TRUE(status);
  // Checked before the code, which is a signal number when the program did not exit by itself.
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, FixtureWindowTest, testing::Values(24, 16));

}  // namespace
}  // namespace xvfb
