// The window on a real X server: one click on either brightness button with
// auto-redraw on, from the click to the return of its handler (the last of
// its 17 synchronous repaints), against 17 synchronous repaints of a 400 x 300
// RGB32 picture in a bare widget, measured in the same run on the same
// server. Runs on its own Xvfb (24 bits per pixel) through Qt's xcb platform.
//
// Benchmarks: BM_ClickToLastRepaint/0 (CmdBrightness, the DIB change),
// BM_ClickToLastRepaint/1 (CmdBrightnessBB, the device-bits change) and
// BM_BareRepaints; BM_PictureBoxRepaints repaints the window's picture box
// 17 times with nothing changed, which parts its paint path from the change.
// The clicks double and halve the picture by turns, so that every click does
// the same work and every drawing changes pixels. Counters: `median_ms` per
// click (or per 17 repaints); for the others also `bare_ms`, the median of
// 17 bare repaints timed after each iteration, `x_bare` the ratio of the two
// medians, and for the clicks `repaints`, the picture box's paints per click
// (17 expected), and from what the window recorded of each click's change
// (its ChangeCost): `change_ms`, the median of the change's own time
// (reading, sweep, writing back), `drawing_ms`, that of its drawings on the
// screen; `x_change_4`, the click over that change plus 4 bare repaints, and
// `x_drawing_4`, the drawings over 4 bare repaints. BM_OpenDetails opens
// the Details window of a fresh window after one change, from the call to
// the end of its charts' first paint: `median_ms`, and `first_ms`, the
// first opening in the process, which also pays for what Qt makes once.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bare_picture_widget.h"
#include "bitmap/change_cost.h"
#include "platform/forms/picture_box_widget.h"
#include "tests/xvfb/x_display.h"
#include "window/frm_brightness.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFlushes = 17;  // 400 columns with auto-redraw on
constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 300;
constexpr const char* kButtons[] = {"CmdBrightness", "CmdBrightnessBB"};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Lets the X server catch up and the event loop empty, outside any timing.
void Settle() {
  QGuiApplication::sync();
  QCoreApplication::processEvents();
}

// Counts the paint events a widget is sent.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int count() const { return count_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

// The bare widget's picture: an RGB32 image, which Qt draws onto an RGB32
// backing store without conversion.
QImage BarePicture() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      line[x] = 0xFF000000u | static_cast<uint32_t>((x * 255 / kPictureWidth) << 16) |
                static_cast<uint32_t>((y * 255 / kPictureHeight) << 8) | 0x80u;
    }
  }
  return image;
}

double SeventeenRepaintsSeconds(QWidget& widget) {
  Settle();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kFlushes; ++i) widget.repaint();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void SetCounters(benchmark::State& state, const std::vector<double>& seconds) {
  state.counters["median_ms"] = Median(seconds) * 1e3;
}

void BareRepaints(benchmark::State& state, BarePictureWidget& bare) {
  std::vector<double> seconds;
  for (auto _ : state) {
    const double elapsed = SeventeenRepaintsSeconds(bare);
    state.SetIterationTime(elapsed);
    seconds.push_back(elapsed);
  }
  SetCounters(state, seconds);
}

// The picture box's own paint path: 17 repaints of the window's picture box
// with nothing changed, each run followed by 17 bare repaints as below.
void PictureBoxRepaints(benchmark::State& state, window::frmBrightness& form,
                        BarePictureWidget& bare) {
  auto& box = form.ControlAs<forms::PictureBoxWidget>("Picture1");
  std::vector<double> seconds;
  std::vector<double> bare_seconds;
  for (auto _ : state) {
    const double elapsed = SeventeenRepaintsSeconds(box);
    state.SetIterationTime(elapsed);
    seconds.push_back(elapsed);
    bare_seconds.push_back(SeventeenRepaintsSeconds(bare));
  }
  SetCounters(state, seconds);
  const double bare_median = Median(bare_seconds);
  state.counters["bare_ms"] = bare_median * 1e3;
  state.counters["x_bare"] = bare_median > 0 ? Median(seconds) / bare_median : 0;
}

// The factors the clicks take turns with, as the text box gives them: after
// one click of each every level is at most 127, so that from then on each
// click doubles or halves back every level but 0. Every click does the same
// work, and each of its drawings changes the pixels of its columns.
constexpr const char* kFactorTexts[] = {"200", "50"};

// Each click is followed, outside its timing, by 17 bare repaints, so that
// the ratios compare times taken under the same load on the machine; the
// change's own time and its drawings' are what the window recorded of that
// click (LastCosts), as the program measures them.
void ClickToLastRepaint(benchmark::State& state, window::frmBrightness& form,
                        BarePictureWidget& bare, const std::string& reported) {
  const auto method = static_cast<size_t>(state.range(0));
  auto& button = form.ControlAs<QAbstractButton>(kButtons[method]);
  auto& text = form.ControlAs<QLineEdit>("TxtBrightness");
  size_t turn = 0;
  const auto next_factor = [&text, &turn] {
    text.setText(kFactorTexts[turn++ % std::size(kFactorTexts)]);
  };
  for (size_t i = 0; i < std::size(kFactorTexts); ++i) {
    next_factor();
    button.click();
  }
  PaintCounter counter(form.ControlAs<forms::PictureBoxWidget>("Picture1"));
  std::vector<double> seconds;
  std::vector<double> bare_seconds;
  std::vector<double> own_seconds;
  std::vector<double> drawing_seconds;
  for (auto _ : state) {
    next_factor();
    Settle();
    const int before = counter.count();
    const Clock::time_point start = Clock::now();
    button.click();  // the handler runs, with its repaints, before click() returns
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds.push_back(elapsed);
    if (!reported.empty()) {
      state.SkipWithError(("the click reported: " + reported).c_str());
      break;
    }
    if (counter.count() - before != kFlushes) {
      state.SkipWithError(("the picture was painted " + std::to_string(counter.count() - before) +
                           " times in one click, not 17")
                              .c_str());
      break;
    }
    const bitmap::ChangeCost& cost = *form.LastCosts()[method];
    own_seconds.push_back(std::chrono::duration<double>(cost.Own()).count());
    drawing_seconds.push_back(std::chrono::duration<double>(cost.drawing).count());
    bare_seconds.push_back(SeventeenRepaintsSeconds(bare));
  }
  state.counters["repaints"] =
      benchmark::Counter(static_cast<double>(counter.count()), benchmark::Counter::kAvgIterations);
  SetCounters(state, seconds);
  const double bare_median = Median(bare_seconds);
  const double four_bare = bare_median * 4 / kFlushes;
  state.counters["bare_ms"] = bare_median * 1e3;
  state.counters["x_bare"] = bare_median > 0 ? Median(seconds) / bare_median : 0;
  const double own_median = Median(own_seconds);
  const double drawing_median = Median(drawing_seconds);
  state.counters["change_ms"] = own_median * 1e3;
  state.counters["drawing_ms"] = drawing_median * 1e3;
  state.counters["x_change_4"] =
      own_median + four_bare > 0 ? Median(seconds) / (own_median + four_bare) : 0;
  state.counters["x_drawing_4"] = four_bare > 0 ? drawing_median / four_bare : 0;
}

// Each iteration makes a window, outside the timing, changes its picture
// once and opens its Details window, timed until all three charts have
// painted.
void OpenDetails(benchmark::State& state) {
  std::vector<double> seconds;
  for (auto _ : state) {
    window::frmBrightness form([](QWidget&, const QString&) {});
    form.Show();
    if (!QTest::qWaitForWindowExposed(&form)) {
      state.SkipWithError("the window was not shown");
      break;
    }
    form.ControlAs<QAbstractButton>(kButtons[0]).click();
    Settle();
    const Clock::time_point start = Clock::now();
    form.ShowDetails();
    window::DetailsWindow& details = *form.Details();
    PaintCounter curve(details.Curve());
    PaintCounter histogram(details.Histogram());
    PaintCounter timeline(details.Timeline());
    const Clock::time_point deadline = start + std::chrono::seconds(10);
    while ((curve.count() == 0 || histogram.count() == 0 || timeline.count() == 0) &&
           Clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (timeline.count() == 0) {
      state.SkipWithError("the Details window did not paint");
      break;
    }
    state.SetIterationTime(elapsed);
    seconds.push_back(elapsed);
  }
  SetCounters(state, seconds);
  state.counters["first_ms"] = seconds.empty() ? 0 : seconds.front() * 1e3;
}

// Runs the benchmarks on `display`; returns the exit status.
int RunOn(const xvfb::XvfbDisplay& display, int argc, char** argv) {
  // Only what a program started on that X display has; the test harness's
  // other settings (locale, sanitizer options) are the tests' own.
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication application(argc, argv);

  std::string reported;
  window::frmBrightness form(
      [&reported](QWidget&, const QString& message) { reported = message.toStdString(); });
  form.Show();
  BarePictureWidget bare(BarePicture());
  bare.move(0, 0);  // clear of the centred form on the 1280 x 1024 screen
  bare.show();
  if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&bare)) {
    std::cerr << "window-bench: the windows were not shown on " << display.name() << '\n';
    return EXIT_FAILURE;
  }
  Settle();

  benchmark::RegisterBenchmark("BM_BareRepaints",
                               [&bare](benchmark::State& state) { BareRepaints(state, bare); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "BM_PictureBoxRepaints",
      [&form, &bare](benchmark::State& state) { PictureBoxRepaints(state, form, bare); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(
      "BM_ClickToLastRepaint",
      [&](benchmark::State& state) { ClickToLastRepaint(state, form, bare, reported); })
      ->Arg(0)
      ->Arg(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  // A fixed count, so that the first iteration of the one run is the
  // process's first opening.
  benchmark::RegisterBenchmark("BM_OpenDetails", OpenDetails)
      ->Iterations(20)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark flags first: --help and a wrong flag end the program there,
  // before any server is started that they would leave behind.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  int status = EXIT_FAILURE;
  try {
    // Its own server: the same depth whatever display the caller has, and no
    // other client drawing meanwhile. It ends with `display`, on every return
    // and on an error, which is caught here so that the stack unwinds.
    const xvfb::XvfbDisplay display(24);
    status = RunOn(display, argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "window-bench: " << error.what() << '\n';
  }
  benchmark::Shutdown();
  return status;
}
