// brightness-example on a real X server where it cannot do what is asked: a
// display of 8 bits per pixel, refused before any window shows, and memory
// that runs out, with the address space limited from outside as a user's
// `prlimit --as` would limit it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/xvfb/brightness_program.h"
#include "tests/xvfb/child_process.h"
#include "tests/xvfb/x_display.h"

namespace xvfb {
namespace {

constexpr milliseconds kChangeShown(60000);

// The address space the process uses now, in bytes.
rlim_t AddressSpaceOf(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Whether the process runs the program's own file. Under an emulator (qemu's
// user-mode emulator, which binfmt_misc starts for an ARM64 program on
// another machine) the process is the emulator's.
bool RunsTheProgramItself(pid_t pid) {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return !error && exe == std::filesystem::canonical(BRIGHTNESS_EXAMPLE_PATH);
}

// Sets the soft limit, which can be raised again; the hard one stays.
void LimitAddressSpace(pid_t pid, rlim_t bytes) {
  rlimit limit{};
  ASSERT_EQ(prlimit(pid, RLIMIT_AS, nullptr, &limit), 0) << "prlimit failed";
  limit.rlim_cur = bytes;
  ASSERT_EQ(prlimit(pid, RLIMIT_AS, &limit, nullptr), 0) << "prlimit failed";
}

TEST(XvfbReliabilityTest, EightBitDisplayIsRefusedBeforeAnyWindowShows) {
  XvfbDisplay display(8);
  const std::string log = (display.temp_dir() / "program.log").string();
  ChildProcess program({BRIGHTNESS_EXAMPLE_PATH}, display.Environment(), log);
  bool window_seen = false;
  const bool ended = WaitFor(
      [&] {
        window_seen = window_seen || !display.VisibleWindowsNamed(".").empty();
        return !program.IsRunning();
      },
      milliseconds(30000));
  ASSERT_TRUE(ended) << "the program did not end";
  const ExitStatus status = *program.WaitForExit(milliseconds(0));
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(status.exited && status.code == 1) << status.Describe() << "\n" << output;
  EXPECT_NE(output.find("the display shows 8 bits per pixel"), std::string::npos) << output;
  EXPECT_FALSE(window_seen);
}

TEST(XvfbReliabilityTest, BothButtonsReportRunningOutOfMemoryAndTheProgramGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer maps its shadow memory and its allocator's regions up
  // front and treats a mapping that fails as a fatal error of its own, so a
  // limit on the address space tests the sanitizer, not the program. The
  // sanitizer build tests the same path through out_of_memory_test, whose
  // operator new fails allocations one by one.
  GTEST_SKIP() << "an address-space limit ends a sanitized program in the sanitizer";
#endif
  XvfbDisplay display(24);
  // malloc maps every block of 128 KiB or more on its own, as it does at
  // first; left to itself it raises that bound as such blocks are freed and
  // may then find a change's copy of the picture room in memory it holds.
  BrightnessProgram program(display, {{"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072"}});
  // Under an emulator the process and its address space are the
  // emulator's, which maps the program's memory its own way and makes
  // allocations of its own as the program runs: a limit on that process is
  // not the limit this test sets on the program. There the same path is
  // tested by out_of_memory_test, whose operator new fails allocations one
  // by one.
  if (!RunsTheProgramItself(program.pid())) {
    GTEST_SKIP() << "the program runs under an emulator, whose address space is not the program's";
  }
  const XwdImage start = program.CapturePicture();

  // Room for a click and a repaint, and on the reserve for a message box,
  // but not for a change's copy of the picture (360,000 or 480,000 bytes).
  LimitAddressSpace(program.pid(), AddressSpaceOf(program.pid()) + 200 * 1024);
  for (const Point button : {kDibButton, kBitsButton}) {
    program.Click(button);
    EXPECT_EQ(program.DismissMessageBox(), "");
    EXPECT_EQ(program.WaitForPicture(start, milliseconds(5000)), std::nullopt);
    EXPECT_EQ(program.CheckAlive(), "");
  }
  EXPECT_EQ(program.Output().find("not enough memory"), std::string::npos)
      << "the message went to the standard error stream, not to a box:\n"
      << program.Output();

  // With memory back, the next click makes its change.
  LimitAddressSpace(program.pid(), RLIM_INFINITY);  // the hard limit, none here
  program.Click(kDibButton);
  const auto table = TableForText("150");
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(program.WaitForPicture(ApplyTable(start, *table), kChangeShown), std::nullopt);
  EXPECT_EQ(program.CloseAndCheck(), "");
}

}  // namespace
}  // namespace xvfb
