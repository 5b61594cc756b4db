#include "platform/forms/atspi_images.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLocale>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <optional>

namespace forms {
namespace {

constexpr char kConnectionName[] = "a11y";  // Qt's name for its accessibility bus connection
constexpr char kObjectsPath[] = "/org/a11y/atspi/accessible";
constexpr char kAccessibleInterface[] = "org.a11y.atspi.Accessible";
constexpr char kImageInterface[] = "org.a11y.atspi.Image";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// AT-SPI's coordinate types.
enum CoordinateType : uint { kScreen = 0, kWindow = 1, kParent = 2 };

// The interface an object path names, or nullptr (the application's root,
// another path, an object that has gone).
QAccessibleInterface* InterfaceAt(const QString& path) {
  const QString prefix = QLatin1String(kObjectsPath) + QLatin1Char('/');
  if (!path.startsWith(prefix)) return nullptr;
  bool number = false;
  const uint id = path.mid(prefix.size()).toUInt(&number);
  if (!number) return nullptr;
  QAccessibleInterface* accessible = QAccessible::accessibleInterface(id);
  return accessible != nullptr && accessible->isValid() ? accessible : nullptr;
}

QAccessibleInterface* WindowOf(QAccessibleInterface* accessible) {
  while (accessible != nullptr && accessible->role() != QAccessible::Window &&
         accessible->role() != QAccessible::Dialog) {
    accessible = accessible->parent();
  }
  return accessible;
}

// The screen position moved to the coordinates a client asked for, as the
// bridge gives the objects' extents; nullopt for an unknown type.
std::optional<QPoint> InCoordinates(QAccessibleInterface* accessible, QPoint screen, uint type) {
  switch (type) {
    case kScreen:
      return screen;
    case kWindow: {
      QAccessibleInterface* window = WindowOf(accessible);
      return window != nullptr ? screen - window->rect().topLeft() : screen;
    }
    case kParent: {
      QAccessibleInterface* parent = accessible->parent();
      return parent != nullptr ? screen - parent->rect().topLeft() : screen;
    }
    default:
      return std::nullopt;
  }
}

// The image interface of an object that shows a picture. Qt's labels have
// one whether or not they show a picture; one without is no image.
QAccessibleImageInterface* ImageOf(QAccessibleInterface* accessible) {
  if (accessible == nullptr) return nullptr;
  QAccessibleImageInterface* image = accessible->imageInterface();
  return image != nullptr && !image->imageSize().isEmpty() ? image : nullptr;
}

// The interfaces the bridge lists for an object, by the same rules, with
// the Image interface added.
QStringList InterfacesOf(QAccessibleInterface* accessible) {
  QStringList names = {QLatin1String(kAccessibleInterface)};
  const QObject* object = accessible->object();
  if (!accessible->rect().isEmpty() || (object != nullptr && object->isWidgetType())) {
    names << QStringLiteral("org.a11y.atspi.Component");
  }
  if (accessible->actionInterface() != nullptr || accessible->valueInterface() != nullptr) {
    names << QStringLiteral("org.a11y.atspi.Action");
  }
  if (accessible->textInterface() != nullptr) names << QStringLiteral("org.a11y.atspi.Text");
  if (accessible->editableTextInterface() != nullptr) {
    names << QStringLiteral("org.a11y.atspi.EditableText");
  }
  if (accessible->valueInterface() != nullptr) names << QStringLiteral("org.a11y.atspi.Value");
  if (accessible->tableInterface() != nullptr) names << QStringLiteral("org.a11y.atspi.Table");
  names << QLatin1String(kImageInterface);
  return names;
}

QVariant Rectangle(const QRect& rect) {
  QDBusArgument argument;
  argument.beginStructure();
  argument << rect.x() << rect.y() << rect.width() << rect.height();
  argument.endStructure();
  return QVariant::fromValue(argument);
}

class ImageBusObject final : public QDBusVirtualObject {
 public:
  ImageBusObject(QDBusVirtualObject* bridge_object, QObject* parent)
      : QDBusVirtualObject(parent), bridge_object_(bridge_object) {}

  QString introspect(const QString& path) const override {
    if (bridge_object_ == nullptr) return {};
    QString text = bridge_object_->introspect(path);
    if (ImageOf(InterfaceAt(path)) != nullptr) {
      text += QStringLiteral(
          "  <interface name=\"org.a11y.atspi.Image\">\n"
          "    <property access=\"read\" type=\"s\" name=\"ImageDescription\"/>\n"
          "    <property access=\"read\" type=\"s\" name=\"ImageLocale\"/>\n"
          "    <method name=\"GetImageExtents\">\n"
          "      <arg direction=\"in\" type=\"u\" name=\"coordType\"/>\n"
          "      <arg direction=\"out\" type=\"(iiii)\"/>\n"
          "    </method>\n"
          "    <method name=\"GetImagePosition\">\n"
          "      <arg direction=\"in\" type=\"u\" name=\"coordType\"/>\n"
          "      <arg direction=\"out\" type=\"i\" name=\"x\"/>\n"
          "      <arg direction=\"out\" type=\"i\" name=\"y\"/>\n"
          "    </method>\n"
          "    <method name=\"GetImageSize\">\n"
          "      <arg direction=\"out\" type=\"i\" name=\"width\"/>\n"
          "      <arg direction=\"out\" type=\"i\" name=\"height\"/>\n"
          "    </method>\n"
          "  </interface>\n");
    }
    return text;
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (AnswerImage(message, connection)) return true;
    return bridge_object_ != nullptr && bridge_object_->handleMessage(message, connection);
  }

 private:
  // Answers what concerns the Image interface; false leaves the message to
  // the bridge.
  static bool AnswerImage(const QDBusMessage& message, const QDBusConnection& connection) {
    QAccessibleInterface* accessible = InterfaceAt(message.path());
    const QAccessibleImageInterface* shown = ImageOf(accessible);
    if (shown == nullptr) return false;
    const QAccessibleImageInterface& image = *shown;
    const QVariantList arguments = message.arguments();
    QString interface = message.interface();
    QString member = message.member();
    // Properties are read as Get with the interface and the property's name.
    if (interface == QLatin1String(kPropertiesInterface) && !arguments.isEmpty()) {
      interface = arguments[0].toString();
      if (member == QLatin1String("Get") && arguments.size() > 1) {
        member = QLatin1String("Get") + arguments[1].toString();
      }
    }
    const auto reply = [&](const QVariantList& values) {
      return connection.send(message.createReply(values));
    };
    if (interface == QLatin1String(kAccessibleInterface)) {
      if (member != QLatin1String("GetInterfaces")) return false;
      return reply({InterfacesOf(accessible)});
    }
    if (interface != QLatin1String(kImageInterface)) return false;
    const QString description = image.imageDescription();
    // The language of the texts the object shows, which the program gives
    // its window.
    const QObject* object = accessible->object();
    const QString locale = object != nullptr && object->isWidgetType()
                               ? static_cast<const QWidget*>(object)->locale().name()
                               : QLocale().name();
    if (member == QLatin1String("GetImageDescription")) {
      return reply({QVariant::fromValue(QDBusVariant(description))});
    }
    if (member == QLatin1String("GetImageLocale")) {
      return reply({QVariant::fromValue(QDBusVariant(locale))});
    }
    if (member == QLatin1String("GetAll")) {
      return reply({QVariantMap{{QStringLiteral("ImageDescription"), description},
                                {QStringLiteral("ImageLocale"), locale}}});
    }
    if (member == QLatin1String("GetImageSize")) {
      return reply({image.imageSize().width(), image.imageSize().height()});
    }
    if (member != QLatin1String("GetImagePosition") && member != QLatin1String("GetImageExtents")) {
      return false;
    }
    if (arguments.isEmpty()) return false;
    const std::optional<QPoint> position =
        InCoordinates(accessible, image.imagePosition(), arguments[0].toUInt());
    if (!position) return false;
    if (member == QLatin1String("GetImagePosition")) return reply({position->x(), position->y()});
    return reply({Rectangle(QRect(*position, image.imageSize()))});
  }

  QPointer<QDBusVirtualObject> bridge_object_;
};

// Puts ImageBusObject in the place of the bridge's object, once the bridge
// has registered it; nothing when there is no accessibility bus (another
// platform, no assistive tool running) or it is in place already.
void InstallImageBusObject() {
  QDBusConnection bus{QLatin1String(kConnectionName)};
  if (!bus.isConnected()) return;
  const QString path = QLatin1String(kObjectsPath);
  auto* bridge_object = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(path));
  if (bridge_object == nullptr || dynamic_cast<ImageBusObject*>(bridge_object) != nullptr) return;
  auto replacement = std::make_unique<ImageBusObject>(bridge_object, nullptr);
  bus.unregisterObject(path);
  if (!bus.registerVirtualObject(path, replacement.get(), QDBusConnection::SubPath)) {
    bus.registerVirtualObject(path, bridge_object, QDBusConnection::SubPath);
    return;
  }
  // Owned by the application from here, which outlives every form.
  replacement.release()->setParent(QCoreApplication::instance());
}

// The bridge becomes active when an assistive tool asks for it, and
// registers its object right after telling the observers; the replacement
// therefore waits for the event loop.
class ImageBusObjectInstaller final : public QAccessible::ActivationObserver {
 public:
  void accessibilityActiveChanged(bool active) override {
    if (active) Schedule();
  }

  static void Schedule() {
    if (QCoreApplication::instance() == nullptr) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), InstallImageBusObject,
                              Qt::QueuedConnection);
  }
};

}  // namespace

void ServeImagesOnAtSpi() {
  static const bool installed = [] {
    static ImageBusObjectInstaller installer;
    QAccessible::installActivationObserver(&installer);
    if (QAccessible::isActive()) ImageBusObjectInstaller::Schedule();
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace forms
