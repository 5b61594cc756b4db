#include "platform/forms/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPoint>
#include <QSize>
#include <QString>

#include "platform/forms/form.h"
#include "platform/forms/picture_box_widget.h"

namespace forms {
namespace {

class AccessiblePictureBox final : public QAccessibleWidget, public QAccessibleImageInterface {
 public:
  explicit AccessiblePictureBox(PictureBoxWidget* box)
      : QAccessibleWidget(box, QAccessible::Graphic) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ImageInterface) return static_cast<QAccessibleImageInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString imageDescription() const override { return text(QAccessible::Description); }
  QSize imageSize() const override { return Box().ShownImage().size(); }
  // The picture's top-left corner on the screen, inside the frame.
  QPoint imagePosition() const override {
    const int frame = PictureBoxWidget::kFrameWidth;
    return Box().mapToGlobal(QPoint(frame, frame));
  }

 private:
  const PictureBoxWidget& Box() const { return *static_cast<const PictureBoxWidget*>(widget()); }
};

// Qt asks with each class name of the object's chain, the most derived
// first; the answer does not depend on the name.
QAccessibleInterface* CreateInterface(const QString&, QObject* object) {
  if (auto* box = qobject_cast<PictureBoxWidget*>(object)) return new AccessiblePictureBox(box);
  if (auto* form = qobject_cast<Form*>(object)) {
    return new QAccessibleWidget(form, QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(CreateInterface);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace forms
