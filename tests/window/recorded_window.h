// The main window as the window's tests drive it: shown and exposed, its
// error reports recorded instead of shown in message boxes, and its controls
// found by name and clicked as a user clicks them, and what it announces to
// screen readers recorded.
#ifndef TESTS_WINDOW_RECORDED_WINDOW_H_
#define TESTS_WINDOW_RECORDED_WINDOW_H_

#include <QCheckBox>
#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <utility>
#include <vector>

#include "platform/forms/picture_box_widget.h"
#include "window/frm_brightness.h"

namespace window_test {

// A window that records its error reports instead of showing boxes, and
// what it announces to screen readers.
struct Recorded {
  std::vector<QString> messages;
  QStringList announced;
  window::frmBrightness form{
      [this](QWidget&, const QString& message) { messages.push_back(message); },
      [this](QWidget&, const QString& message) { announced << message; }};

  // What was announced since the last call.
  QStringList TakeAnnouncements() { return std::exchange(announced, {}); }

  Recorded() {
    form.Show();
    form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&form)) qFatal("the window was not exposed");
  }
  forms::PictureBoxWidget& Picture1() {
    return form.ControlAs<forms::PictureBoxWidget>("Picture1");
  }
  QLineEdit& TxtBrightness() { return form.ControlAs<QLineEdit>("TxtBrightness"); }
  QCheckBox& ChkAutoRedraw() { return form.ControlAs<QCheckBox>("ChkAutoRedraw"); }
  void Click(const QString& name) {
    QTest::mouseClick(&form.Control(name.toStdString()), Qt::LeftButton);
  }
  // On the box near its left end: the rectangle's centre may lie past the caption.
  void ClickCheckBox() {
    QTest::mouseClick(&ChkAutoRedraw(), Qt::LeftButton, {},
                      QPoint(6, ChkAutoRedraw().height() / 2));
  }
};

}  // namespace window_test

#endif  // TESTS_WINDOW_RECORDED_WINDOW_H_
