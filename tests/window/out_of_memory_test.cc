// The window when memory runs out during a click: every allocation of a
// whole change made to fail in turn, for both buttons in both auto-redraw
// modes, and the report itself made without memory. Each time the program
// goes on, the error is reported once, and the picture, the persistent image
// and PixelData hold a state the change passed through: what the last flush
// drew, nothing rolled back and nothing half-written.
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "brightness/level_table.h"
#include "platform/forms/form.h"
#include "platform/forms/memory_reserve.h"
#include "platform/forms/picture_box_widget.h"
#include "platform/gdi/gdi.h"
#include "tests/window/allocation_faults.h"
#include "tests/window/test_form.h"
#include "window/frm_brightness.h"

namespace {

using allocation_faults::Failure;

}  // namespace

Q_DECLARE_METATYPE(allocation_faults::Failure)

namespace {

const QString& OutOfMemoryMessage() {
  static const QString message = forms::ErrorMessage(std::make_exception_ptr(std::bad_alloc()));
  return message;
}

// The 32-bit picture with columns 0..last_column mapped through the table.
QImage ColumnsMapped(QImage image, const brightness::BrightnessTable& table, int last_column) {
  for (int y = 0; y < image.height(); ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x <= last_column; ++x) {
      for (int c = 0; c < 3; ++c) line[4 * x + c] = static_cast<uchar>(table[line[4 * x + c]]);
    }
  }
  return image;
}

// PixelData of the picture (a bottom-up 24-bit DIB, rows without padding at
// this width) with columns 0..last_column mapped.
std::vector<uint8_t> DibColumnsMapped(const QImage& image, const brightness::BrightnessTable& table,
                                      int last_column) {
  const QImage dib = forms::ToBottomUpDib24(image);
  std::vector<uint8_t> bytes;
  for (int row = 0; row < dib.height(); ++row) {
    const uchar* line = dib.constScanLine(row);
    for (int x = 0; x < dib.width(); ++x) {
      for (int c = 0; c < 3; ++c) {
        const uchar level = line[3 * x + c];
        bytes.push_back(x <= last_column ? static_cast<uint8_t>(table[level]) : level);
      }
    }
  }
  return bytes;
}

std::vector<uint8_t> BytesOf(const brightness::PixelArray& pixels) {
  return {pixels.Bytes().begin(), pixels.Bytes().end()};
}

QImage Copy(const gdi::DeviceBitmapView& view) { return forms::ImageOfDeviceBits(view).copy(); }

// Index of `value` in `states`, if it is one of them.
template <typename T>
std::optional<int> StateIndex(const std::vector<T>& states, const T& value) {
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i] == value) return static_cast<int>(i);
  }
  return std::nullopt;
}

// The window with its reports recorded; room for them is made in advance.
struct Window {
  std::vector<QString> messages;
  window::frmBrightness form{
      [this](QWidget&, const QString& message) { messages.push_back(message); }};

  Window() {
    messages.reserve(8);
    form.Show();
    if (!QTest::qWaitForWindowExposed(&form)) qFatal("the window was not exposed");
  }
  forms::PictureBoxWidget& Picture1() {
    return form.ControlAs<forms::PictureBoxWidget>("Picture1");
  }
  void SetAutoRedraw(bool on) {
    forms::SetValue(form.ControlAs<QCheckBox>("ChkAutoRedraw"), on ? 1 : 0);
    form.ChkAutoRedraw_Click();
  }
  QImage Image() { return Copy(*gdi::AccessBitmap(Picture1().Image().Handle)); }
  QImage Shown() { return Picture1().ShownImage().copy(); }
  // What a repaint now puts on the screen.
  QImage Repainted() {
    Picture1().repaint();
    return form.screen()
        ->grabWindow(form.winId(), 9, 9, 400, 300)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
};

// What this process writes to its standard error stream while it lives.
class CapturedStandardError {
 public:
  CapturedStandardError() : saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    file_ = std::tmpfile();
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~CapturedStandardError() {
    Restore();
    std::fclose(file_);
  }
  std::string Text() {
    Restore();
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  int saved_;
  std::FILE* file_;
};

// The states a change passes through, one for each flush and the start.
struct ChangeStates {
  std::vector<QImage> pictures;            // [0] the start, [j] after flush j
  std::vector<std::vector<uint8_t>> dibs;  // PixelData after flush j ([0] unused)
};

ChangeStates StatesOf(const QImage& start, bool auto_redraw) {
  const brightness::BrightnessTable table = brightness::BuildBrightnessTable(1.5f);
  std::vector<int> flushed_columns;
  if (auto_redraw) {
    for (int x = 0; x < 400; x += 25) flushed_columns.push_back(x);
  }
  flushed_columns.push_back(399);
  ChangeStates states{{start}, {{}}};
  for (const int column : flushed_columns) {
    states.pictures.push_back(ColumnsMapped(start, table, column));
    states.dibs.push_back(DibColumnsMapped(start, table, column));
  }
  return states;
}

const forms::FormDescription& FormWithButton() {
  static constexpr std::array<forms::ControlDescription, 1> kControls = {{
      {.name = "Cmd",
       .kind = forms::ControlKind::kCommandButton,
       .caption = "Go",
       .position = {0, 0, 1500, 450},
       .tab_index = 0},
  }};
  static constexpr forms::FormDescription kForm = forms::TestForm(kControls);
  return kForm;
}

}  // namespace

class OutOfMemoryTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryAllocationOfAChangeFails_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("auto_redraw");
    QTest::addColumn<Failure>("failure");
    for (const char* button : {"CmdBrightness", "CmdBrightnessBB"}) {
      for (const bool auto_redraw : {true, false}) {
        QTest::addRow("%s, auto-redraw %s, one allocation", button, auto_redraw ? "on" : "off")
            << button << auto_redraw << Failure::kOne;
        QTest::addRow("%s, auto-redraw %s, until memory is freed", button,
                      auto_redraw ? "on" : "off")
            << button << auto_redraw << Failure::kUntilFreed;
      }
    }
  }

  void EveryAllocationOfAChangeFails() {
    QFETCH(QString, button);
    QFETCH(bool, auto_redraw);
    QFETCH(Failure, failure);
    const bool dib = button == "CmdBrightness";
    Window w;
    w.SetAutoRedraw(auto_redraw);
    auto& clicked = w.form.ControlAs<QAbstractButton>(button.toStdString());
    // The handler through the dispatch a click goes through, without what
    // the click does around it (the button's tooltip).
    const auto handler = [&w, dib] {
      if (dib) {
        w.form.CmdBrightness_Click();
      } else {
        w.form.CmdBrightnessBB_Click();
      }
    };
    const QImage start = w.Shown();
    const ChangeStates states = StatesOf(start, auto_redraw);
    const auto reset = [&] { w.Picture1().LoadPicture(start); };

    // Once to fill Qt's caches, once counted.
    clicked.click();
    reset();
    allocation_faults::Start();
    w.form.Dispatch(handler);
    const long allocations = allocation_faults::Stop();
    QVERIFY(allocations > 0);
    QVERIFY(w.messages.empty());
    QCOMPARE(w.Shown(), states.pictures.back());
    qInfo("%ld allocations in the change", allocations);

    int shown_before = 0;
    for (long nth = 1; nth <= allocations; ++nth) {
      const QString at = QStringLiteral("allocation %1 of %2").arg(nth).arg(allocations);
      reset();
      const std::vector<uint8_t> pixel_data_before = BytesOf(w.form.GetPixelData());
      const size_t reports_before = w.messages.size();
      allocation_faults::Start(nth, failure);
      w.form.Dispatch(handler);
      allocation_faults::Stop();
      QVERIFY2(allocation_faults::Failed() > 0, qPrintable(at + ": not reached"));

      // Reported once, as running out of memory.
      QVERIFY2(w.messages.size() == reports_before + 1, qPrintable(at + ": not reported"));
      QCOMPARE(w.messages.back(), OutOfMemoryMessage());

      // The picture is what some flush drew, never a mix; the persistent
      // image is that or the next drawing, made before it was shown.
      const std::optional<int> shown = StateIndex(states.pictures, w.Shown());
      const std::optional<int> image = StateIndex(states.pictures, w.Image());
      QVERIFY2(shown.has_value(), qPrintable(at + ": the picture shown is half-written"));
      QVERIFY2(image.has_value(), qPrintable(at + ": the persistent image is half-written"));
      if (dib && !auto_redraw) {
        // Drawn on the screen only; the persistent image keeps the start.
        QVERIFY2(*image == 0, qPrintable(at));
      } else {
        QVERIFY2(*image == *shown || *image == *shown + 1, qPrintable(at));
      }
      // Nothing is rolled back: a later failure never shows less.
      QVERIFY2(*shown >= shown_before, qPrintable(at + ": less is shown than before"));
      shown_before = *shown;

      // The reserve that the report used is made whole again, and Qt was
      // not left half-way: a repaint shows what the box holds.
      QVERIFY2(forms::ReportReserve().Held() == forms::MemoryReserve::kBlocks, qPrintable(at));
      QVERIFY2(w.Repainted() == w.Shown(), qPrintable(at + ": the screen does not follow"));

      if (dib) {
        // PixelData: as before the change, as newly allocated, or swept up
        // to the flush that failed (or, after the last one, to the end).
        const std::vector<uint8_t> pixel_data = BytesOf(w.form.GetPixelData());
        const bool unchanged = pixel_data == pixel_data_before;
        const bool allocated =
            pixel_data.size() == 3u * 400 * 300 &&
            std::all_of(pixel_data.begin(), pixel_data.end(), [](uint8_t b) { return b == 0; });
        const std::optional<int> swept = StateIndex(states.dibs, pixel_data);
        const int drawn = auto_redraw ? *image : *shown;
        const bool before_sweep = (unchanged || allocated) && drawn == 0;
        const bool in_sweep = swept.has_value() && (*swept == drawn || *swept == drawn + 1);
        QVERIFY2(before_sweep || in_sweep,
                 qPrintable(at + ": PixelData is not what the drawings say"));
      }
    }
    // The window goes on: a click without failures makes the whole change.
    reset();
    clicked.click();
    QCOMPARE(w.Shown(), states.pictures.back());
    QCOMPARE(w.Repainted(), states.pictures.back());
  }

  // The message box that reports running out of memory, with each of its
  // allocations failing in turn: it shows each time, on the reserve.
  void MessageBoxShowsWhateverAllocationFails() {
    forms::Form form(FormWithButton());
    form.Show();
    QString shown;
    QTimer close_box;
    connect(&close_box, &QTimer::timeout, [&] {
      const allocation_faults::Pause pause;
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->accept();
      }
    });
    close_box.start(0);
    const auto out_of_memory = [] { throw std::bad_alloc(); };
    form.Dispatch(out_of_memory);  // Qt's caches filled
    allocation_faults::Start();
    form.Dispatch(out_of_memory);
    const long allocations = allocation_faults::Stop();
    QCOMPARE(shown, OutOfMemoryMessage());
    qInfo("%ld allocations in the report", allocations);
    long reached = 0;
    for (long nth = 1; nth <= allocations; ++nth) {
      const QString at = QStringLiteral("allocation %1 of %2").arg(nth).arg(allocations);
      shown.clear();
      CapturedStandardError error;
      allocation_faults::Start(nth, Failure::kOne);
      form.Dispatch(out_of_memory);
      allocation_faults::Stop();
      // The box's own event loop runs until it is closed, so the last few
      // allocations are not reached in every run.
      QVERIFY2(allocation_faults::Failed() <= 1, qPrintable(at));
      reached += allocation_faults::Failed();
      QVERIFY2(shown == OutOfMemoryMessage(), qPrintable(at + ": no box"));
      QVERIFY2(error.Text().empty(), qPrintable(at + ": " + QString::fromStdString(error.Text())));
      // Refilled, but for the one block whose own allocation may have failed.
      QVERIFY2(forms::ReportReserve().Held() >= forms::MemoryReserve::kBlocks - 1, qPrintable(at));
      forms::ReportReserve().Refill();
    }
    qInfo("%ld of them reached", reached);
    QVERIFY(reached >= allocations * 9 / 10);
  }

  // With no memory at all the report is written to the standard error
  // stream, and the next click runs.
  void ReportWithoutAnyMemoryGoesToStandardError_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("written");
    QTest::newRow("out of memory")
        << std::make_exception_ptr(std::bad_alloc()) << "Test form: " + OutOfMemoryMessage() + "\n";
    QTest::newRow("the program's own error")
        << std::make_exception_ptr(base::Error("The picture is gone."))
        << "Test form: The picture is gone.\n";
  }
  void ReportWithoutAnyMemoryGoesToStandardError() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, written);
    int reports = 0;
    forms::Form form(FormWithButton(), [&reports](QWidget&, const QString&) {
      ++reports;
      std::vector<QString> kept(64);  // more than there is
    });
    int clicks = 0;
    form.BindClick("Cmd", [&] {
      ++clicks;
      std::rethrow_exception(error);
    });
    auto& button = form.ControlAs<QAbstractButton>("Cmd");
    std::string text;
    {
      CapturedStandardError captured;
      allocation_faults::Start(1, Failure::kAll);
      button.click();
      allocation_faults::Stop();
      text = captured.Text();
    }
    QCOMPARE(reports, 1);
    QCOMPARE(QString::fromStdString(text), written);
    button.click();
    QCOMPARE(clicks, 2);
  }
};

QTEST_MAIN(OutOfMemoryTest)
#include "out_of_memory_test.moc"
