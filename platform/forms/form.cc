#include "platform/forms/form.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/forms/accessibility.h"
#include "platform/forms/command_button.h"
#include "platform/forms/focus_ring.h"
#include "platform/forms/help_popup.h"
#include "platform/forms/picture_box_widget.h"
#include "platform/forms/text_box.h"

namespace forms {
namespace {

// A string_view need not end in a zero byte, so the length is always passed along.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Left and width are converted separately, so the right edge is the sum of two converted values,
// not the conversion of their sum.
QRect PixelRect(const TwipsRect& twips) {
  return QRect(TwipsToPixels(twips.left), TwipsToPixels(twips.top), TwipsToPixels(twips.width),
               TwipsToPixels(twips.height));
}

QFont FontFrom(const FontDescription& stored) {
  // The character set has no counterpart: Qt's texts are Unicode.
  QFont font(FromUtf8(stored.name));
  font.setPointSizeF(stored.size_points);
  // The cast changes no number: the stored weight must already be on Qt's weight scale.
  font.setWeight(static_cast<QFont::Weight>(stored.weight));
  font.setItalic(stored.italic);
  font.setUnderline(stored.underline);
  font.setStrikeOut(stored.strikethrough);
  return font;
}

// `number` is what remains of a stored colour once its top bit is cleared; ColorFromOle searches
// by it.
struct SystemColor {
  uint32_t number;
  QPalette::ColorRole role;
};
// The system colours the stored descriptions use, by number.
constexpr std::array kSystemColors = {
    SystemColor{5, QPalette::Base},         // window background
    SystemColor{8, QPalette::Text},         // window text
    SystemColor{15, QPalette::Button},      // button face
    SystemColor{18, QPalette::ButtonText},  // button text
};

// Only the program greys a check box: the user's clicks switch it between
// checked and unchecked, and from greyed to checked.
class CheckBox final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // Setting PartiallyChecked makes a QCheckBox tristate, and its own cycle would then let clicks
  // reach the grey state. Qt calls this before it emits clicked, so a click handler already sees
  // the new state.
  void nextCheckState() override {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
};

// A control's context menu, made when it first opens (Qt's menus are not
// loaded at start-up for a menu nobody opens) and kept from then on while the
// control lives, so that what assistive tools were told of it and its items
// stays valid after it closes. It opens on the right button, and from the
// keyboard by the Menu key and Shift+F10 at the control's centre with its
// first enabled item selected, which has the focus then; it bears the
// control's accessible name. Qt's X11 platform turns the Menu key into a
// context-menu event of its own, before the key press, which the menu then
// open takes; the key press reaches the control only where the platform does
// not.
class ContextMenu final : public QObject {
 public:
  static constexpr char kName[] = "forms_context_menu";

  explicit ContextMenu(QWidget& control) : QObject(&control), control_(control) {
    control.installEventFilter(this);
  }

  // The control's context menu, made on first use.
  static ContextMenu& Of(QWidget& control) {
    for (QObject* child : control.children()) {
      if (auto* menu = dynamic_cast<ContextMenu*>(child)) return *menu;
    }
    return *new ContextMenu(control);
  }

  // Offers `item` after the items offered before.
  void Add(QAction& item) {
    items_.append(&item);
    if (QMenu* menu = Made()) menu->addAction(&item);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ContextMenu) {
      const auto* asked = static_cast<const QContextMenuEvent*>(event);
      if (asked->reason() == QContextMenuEvent::Keyboard) {
        OpenFromKeyboard();
      } else {
        Open(asked->globalPos());
      }
      return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool menu_key = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
    const bool shift_f10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    if (!menu_key && !shift_f10) return false;
    OpenFromKeyboard();
    return true;
  }

 private:
  QMenu* Made() const {
    return control_.findChild<QMenu*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
  }

  QMenu& Menu() {
    if (QMenu* menu = Made()) return *menu;
    auto* menu = new QMenu(&control_);
    menu->setObjectName(QLatin1String(kName));
    menu->addActions(items_);
    return *menu;
  }

  // Runs the menu until it closes, as Qt runs a context menu of actions.
  void Open(const QPoint& at) {
    QMenu& menu = Menu();
    menu.setAccessibleName(control_.accessibleName());
    menu.exec(at);
  }

  // The first enabled item is selected once the menu is shown.
  void OpenFromKeyboard() {
    QMenu* menu = &Menu();
    QMetaObject::invokeMethod(
        menu,
        [menu] {
          for (QAction* item : menu->actions()) {
            if (item->isEnabled() && item->isVisible() && !item->isSeparator()) {
              menu->setActiveAction(item);
              return;
            }
          }
        },
        Qt::QueuedConnection);
    Open(control_.mapToGlobal(control_.rect().center()));
  }

  QWidget& control_;
  // The form's commands, which live as long as the control.
  QList<QAction*> items_;
};

}  // namespace

// The top bit chooses the case. 0x00FF8000 is a plain colour with red 0, green 128 and blue 255;
// 0x8000000F is system colour 15, looked up as the Button role in `palette`. A system number
// outside kSystemColors throws.
QColor ColorFromOle(OleColor color, const QPalette& palette) {
  constexpr OleColor kSystemFlag = 0x80000000;
  if ((color & kSystemFlag) == 0) {
    // Stored as 0x00BBGGRR.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
  }
  const uint32_t number = color & ~kSystemFlag;
  const auto* found = std::find_if(kSystemColors.begin(), kSystemColors.end(),
                                   [number](const SystemColor& c) { return c.number == number; });
  if (found == kSystemColors.end()) {
    throw base::Error("The system colour " + std::to_string(number) + " is not known.");
  }
  return palette.color(found->role);
}

int16_t Value(const QCheckBox& check_box) {
  switch (check_box.checkState()) {
    case Qt::Unchecked:
      return 0;
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
  }
  return 0;
}

// The inverse of Value: the number is the index into kStates. The range check comes before the
// cast, which would turn a negative value into a huge index.
void SetValue(QCheckBox& check_box, int16_t value) {
  constexpr std::array kStates = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
  if (value < 0 || value > 2) {
    throw base::Error("A check box's value must be 0, 1 or 2, not " + std::to_string(value) + ".");
  }
  check_box.setCheckState(kStates[static_cast<size_t>(value)]);
}

std::string Text(const QLineEdit& text_box) { return text_box.text().toStdString(); }

Form::Form(const FormDescription& description, ErrorReporter reporter, Announcer announcer)
    : description_(description),
      report_(std::move(reporter), description.caption),
      announcer_(std::move(announcer)) {
  InstallAccessibleInterfaces();
  setObjectName(FromUtf8(description_.name));
  setWindowTitle(FromUtf8(description_.caption));
  setFont(FontFrom(description_.font));
  QPalette own = palette();
  own.setColor(QPalette::Window, ColorFromOle(description_.back_color, own));
  setPalette(own);
  setAutoFillBackground(true);
  // Controls are placed at fixed positions, so the window keeps its size.
  setFixedSize(TwipsToPixels(description_.client_width), TwipsToPixels(description_.client_height));
  // A window of fixed size has no maximize button: the window manager is
  // told so (on X11 in the Motif hints, beside the equal least and greatest
  // sizes of the normal hints), and so offers neither maximizing nor resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  move(TwipsToPixels(description_.left), TwipsToPixels(description_.top));
  for (const ControlDescription& control : description_.controls) {
    controls_.emplace_back(control.name, CreateControl(control));
  }
  for (const ControlDescription& control : description_.controls) {
    if (control.labelled_by.empty()) {
      Control(control.name).setAccessibleName(FromUtf8(control.caption));
    } else {
      // The label names the control: assistive tools are told that the one
      // labels the other (labelled-by, label-for), and Qt names the control
      // after its label.
      ControlAs<QLabel>(control.labelled_by).setBuddy(&Control(control.name));
    }
  }
  SetTabOrder();
  new FocusRing(*this);
}

// Names are compared exactly, and of two controls with the same name the first one described is
// found.
QWidget& Form::Control(std::string_view name) const {
  const auto found = std::find_if(controls_.begin(), controls_.end(),
                                  [name](const auto& entry) { return entry.first == name; });
  if (found == controls_.end()) {
    throw base::Error("The form has no control named " + std::string(name) + ".");
  }
  return *found->second;
}

// An empty text leaves what the control already has, such as the accessible name from the
// constructor. An unknown name throws, with the entries before it already applied.
void Form::SetHelp(std::span<const ControlHelp> help) {
  for (const ControlHelp& texts : help) {
    QWidget& control = Control(texts.name);
    if (!texts.accessible_name.empty()) control.setAccessibleName(FromUtf8(texts.accessible_name));
    if (!texts.accessible_description.empty()) {
      control.setAccessibleDescription(FromUtf8(texts.accessible_description));
    }
    if (!texts.tool_tip.empty()) control.setToolTip(FromUtf8(texts.tool_tip));
  }
}

void Form::BindClick(std::string_view name, std::function<void()> handler) {
  QAbstractButton& control = ControlAs<QAbstractButton>(name);
  // Bound through an object that is no widget: a widget receiving the
  // control's signal would be reported to assistive tools as controlled by
  // the control.
  connect(&control, &QAbstractButton::clicked, &dispatcher_,
          [this, handler = std::move(handler)] { Dispatch(handler); });
}

QAction& Form::AddCommand(std::string_view name, const QString& text,
                          const QList<QKeySequence>& shortcuts, std::function<void()> handler) {
  QWidget& control = Control(name);
  auto* action = new QAction(text, this);
  action->setShortcuts(shortcuts);
  action->setShortcutContext(Qt::WindowShortcut);
  action->setShortcutVisibleInContextMenu(true);
  // A command chosen without the menu's own keys or clicks, as when an
  // assistive tool presses its item, would leave the menu open; it closes as
  // on a click, before the command runs.
  connect(action, &QAction::triggered, this, [this, &control, handler = std::move(handler)] {
    for (QMenu* menu : control.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) menu->close();
    Dispatch(handler);
  });
  // On the form, so that its shortcuts work wherever the focus is.
  addAction(action);
  ContextMenu::Of(control).Add(*action);
  // The control's own, which its accessible actions list.
  control.addAction(action);
  return *action;
}

bool Form::Dispatch(const std::function<void()>& handler) noexcept {
  if (dispatching_) {
    // A change that started inside another would work on what the other
    // still holds (the window's pixel array among them).
    try {
      queued_.push_back(handler);
    } catch (...) {
      Report(std::current_exception());
    }
    return false;
  }
  dispatching_ = true;
  const bool ran = RunToItsEnd(handler);
  while (!queued_.empty()) {
    const std::function<void()> next = std::move(queued_.front());
    queued_.pop_front();
    RunToItsEnd(next);
  }
  dispatching_ = false;
  return ran;
}

bool Form::RunToItsEnd(const std::function<void()>& handler) noexcept {
  try {
    handler();
    return true;
  } catch (...) {
    Report(std::current_exception());
    return false;
  }
}

void Form::Report(const std::exception_ptr& error) noexcept {
  report_.Report(*this, error, [this](const std::exception_ptr& e) { return DescribeError(e); });
}

QString Form::DescribeError(const std::exception_ptr& error) const { return ErrorMessage(error); }

QString Form::ErrorTitle() const { return windowTitle() + QStringLiteral(" - error"); }

void Form::ShowHelp() {
  QWidget* focus = focusWidget();
  if (focus == nullptr) return;
  if (help_ == nullptr) help_ = new HelpPopup(this);
  help_->ShowFor(*focus);
}

void Form::Announce(const QString& message) {
  QWidget* focus = focusWidget();
  announcer_(focus != nullptr ? *focus : *this, message);
}

void Form::Show() {
  if (description_.start_up_position == StartUpPosition::kCenterScreen) {
    const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (on != nullptr) {
      // The available area leaves out space such as task bars. An 800 by 600 form in a 1920 by
      // 1040 area at the origin goes to 560, 220. Without a screen the constructor's position
      // stays.
      setGeometry(
          QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), on->availableGeometry()));
    }
  }
  show();
}

void Form::HoldDrawings(std::chrono::milliseconds each) {
  for (PictureBoxWidget* box : PictureBoxes()) {
    if (each.count() > 0) {
      box->SetHold([each] {
        // A drawing reaches the screen when the platform sends what it has
        // queued for the display server, which it does when the event loop
        // is about to wait (Wayland's requests wait for that): say so, as a
        // nested loop would. Qt's Wayland plugin may then also deliver the
        // events it has read; a click or shortcut among them reaches
        // Dispatch, which queues it until the running change has ended.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
          emit dispatcher->aboutToBlock();
        }
        std::this_thread::sleep_for(each);
      });
    } else {
      box->SetHold({});
    }
  }
}

QWidget* Form::CreateControl(const ControlDescription& control) {
  const QString caption = FromUtf8(control.caption);
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::kPictureBox: {
      const QRect stored = PixelRect(control.position);
      const QScreen* on = QGuiApplication::primaryScreen();
      // A box given a picture starts with no pixels: loading the picture
      // below makes its bitmaps anew at the picture's size, and black ones
      // of the stored size, made first, would only be let go of (the device
      // layer then keeps their bytes as a spare buffer).
      const bool loads_picture = !control.picture.empty();
      auto* box = new PictureBoxWidget(
          loads_picture ? 0 : stored.width() - 2 * PictureBoxWidget::kFrameWidth,
          loads_picture ? 0 : stored.height() - 2 * PictureBoxWidget::kFrameWidth,
          DeviceBitsPerPixel(on != nullptr ? on->depth() : 32), this);
      box->SetAutoRedraw(control.auto_redraw ? bitmap::kTrue : bitmap::kFalse);
      box->SetAutoSize(control.auto_size);
      box->setFocusPolicy(Qt::StrongFocus);
      widget = box;
      break;
    }
    case ControlKind::kTextBox:
      widget = new TextBox(caption, this);
      break;
    case ControlKind::kCheckBox: {
      auto* check_box = new CheckBox(caption, this);
      SetValue(*check_box, control.value);
      widget = check_box;
      break;
    }
    case ControlKind::kCommandButton:
      widget = new CommandButton(caption, this);
      break;
    case ControlKind::kLabel: {
      auto* label = new QLabel(caption, this);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      widget = label;
      break;
    }
  }
  widget->setObjectName(FromUtf8(control.name));
  widget->setGeometry(PixelRect(control.position));
  ApplyColors(*widget, control);
  if (!control.picture.empty()) {
    const QString path = FromUtf8(control.picture);
    QImage picture(path);
    if (picture.isNull()) {
      throw base::Error("The picture " + path.toStdString() + " could not be read.");
    }
    // Moved, so that the decoded pixels become the box's 24-bit copy in place.
    qobject_cast<PictureBoxWidget*>(widget)->LoadPicture(std::move(picture));
  }
  return widget;
}

void Form::ApplyColors(QWidget& widget, const ControlDescription& control) const {
  // The roles the widget paints its background and text with (a check box
  // uses the button roles, a label the window roles).
  QPalette own = widget.palette();
  // A colour that is not given keeps the widget's own palette entry. System colours are looked up
  // in the form's palette, not the widget's.
  if (control.back_color) {
    own.setColor(widget.backgroundRole(), ColorFromOle(*control.back_color, palette()));
    // The picture box paints its own background.
    widget.setAutoFillBackground(control.kind != ControlKind::kPictureBox);
  }
  if (control.fore_color) {
    own.setColor(widget.foregroundRole(), ColorFromOle(*control.fore_color, palette()));
  }
  widget.setPalette(own);
}

std::vector<QWidget*> Form::ControlsInTabOrder() const {
  std::vector<const ControlDescription*> order;
  for (const ControlDescription& control : description_.controls) order.push_back(&control);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->tab_index < b->tab_index; });
  std::vector<QWidget*> controls;
  for (const ControlDescription* control : order) controls.push_back(&Control(control->name));
  return controls;
}

void Form::SetTabOrder() {
  const std::vector<QWidget*> order = ControlsInTabOrder();
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  // The lowest tab index that can take the focus has it at start.
  for (QWidget* widget : order) {
    if (widget->focusPolicy() & Qt::TabFocus) {
      widget->setFocus();
      break;
    }
  }
}

std::vector<PictureBoxWidget*> Form::PictureBoxes() const {
  std::vector<PictureBoxWidget*> boxes;
  for (const auto& [name, widget] : controls_) {
    if (auto* box = qobject_cast<PictureBoxWidget*>(widget)) boxes.push_back(box);
  }
  return boxes;
}

}  // namespace forms
