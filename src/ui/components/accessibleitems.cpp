#include "accessibleitems.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qspiaccessiblebridge_p.h>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <optional>

namespace {

// Qt 6.4 lists hidden items (a hidden button, a page of a stack not shown) beside the shown ones,
// and a scroll indicator as a nameless "unknown"; a screen reader would read them out. The
// accessible items under `parent` as Qt finds them (through the items that are not accessible
// themselves), less those.
void collectShown(const QQuickItem* parent, QList<QQuickItem*>& found) {
    for (QQuickItem* child : parent->childItems()) {
        if (!child->isVisible() || qFuzzyIsNull(child->opacity()) || child->inherits("QQuickScrollIndicator"))
            continue;
        if (QQuickItemPrivate::get(child)->isAccessible)
            found << child;
        else
            collectShown(child, found);
    }
}

QList<QQuickItem*> shownChildren(const QQuickItem* parent) {
    QList<QQuickItem*> found;
    if (parent)
        collectShown(parent, found);
    return found;
}

// The window's top level, by the same rule.
class AccessibleWindow : public QAccessibleQuickWindow {
public:
    using QAccessibleQuickWindow::QAccessibleQuickWindow;

    int childCount() const override { return shown().size(); }

    QAccessibleInterface* child(int index) const override {
        const QList<QQuickItem*> items = shown();
        if (index < 0 || index >= items.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(items.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object())
            return -1;
        return shown().indexOf(qobject_cast<QQuickItem*>(child->object()));
    }

private:
    QList<QQuickItem*> shown() const {
        auto* quickWindow = qobject_cast<QQuickWindow*>(object());
        return shownChildren(quickWindow ? quickWindow->contentItem() : nullptr);
    }
};

// Qt Quick's own accessible item with a few corrections; everything else is Qt's.
class AccessibleItem : public QAccessibleQuickItem {
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        // Qt 6.4 reports every item as enabled, whatever its `enabled` says.
        if (!item()->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        // Qt 6.4 calls every item on the way to the focus focused (each focus scope has active
        // focus); a screen reader then announces nameless containers. Only the item that takes
        // the keys is focused.
        const QQuickWindow* window = item()->window();
        state.focused = window && window->activeFocusItem() == item();
        // A tab bar's current tab is its selected tab, not a checked button.
        if (role() == QAccessible::PageTab) {
            state.selected = state.checked;
            state.selectable = true;
            state.checked = false;
            state.checkable = false;
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        // Qt 6.4 answers an empty name for a password field. Its label is no secret (the text
        // stays masked): such a field keeps it in a property of its own, `accessibleLabel`
        // (OrvaneField's input).
        if (kind == QAccessible::Name && masked()) {
            const QString label = item()->property("accessibleLabel").toString();
            if (!label.isEmpty())
                return label;
        }
        if (kind == QAccessible::Value && masked())
            return mask();
        // A popup is a nameless dialog in Qt 6.4 (only a Dialog with a title gets a name): it is
        // named by the title it shows, its first heading.
        if (kind == QAccessible::Name && role() == QAccessible::Dialog) {
            const QString name = QAccessibleQuickItem::text(kind);
            return name.isEmpty() ? firstHeading(item()) : name;
        }
        // Qt Quick Controls 6.4 hands a field's placeholder to screen readers as its description,
        // which they read as if it were typed ("123456") or spell out ("bullet bullet ...").
        if (kind == QAccessible::Description && role() == QAccessible::EditableText) {
            const QString description = QAccessibleQuickItem::text(kind);
            if (description == item()->property("placeholderText").toString())
                return {};
            return description;
        }
        return QAccessibleQuickItem::text(kind);
    }

    // A password field's text on the bus is its mask, whatever is asked: Qt 6.4 hands out the
    // typed text to the text interface (a screen reader reads a selection from there).
    QString text(int startOffset, int endOffset) const override {
        if (!masked())
            return QAccessibleQuickItem::text(startOffset, endOffset);
        const QString shown = mask();
        startOffset = std::clamp(startOffset, 0, int(shown.size()));
        endOffset = endOffset < 0 ? int(shown.size()) : std::clamp(endOffset, startOffset, int(shown.size()));
        return shown.mid(startOffset, endOffset - startOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        if (!masked())
            return QAccessibleQuickItem::textAtOffset(offset, boundary, start, end);
        return maskedRange(offset, boundary, start, end);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override {
        if (!masked())
            return QAccessibleQuickItem::textBeforeOffset(offset, boundary, start, end);
        if (boundary == QAccessible::CharBoundary && offset > 0)
            return maskedRange(offset - 1, boundary, start, end);
        *start = *end = -1;
        return {};
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override {
        if (!masked())
            return QAccessibleQuickItem::textAfterOffset(offset, boundary, start, end);
        if (boundary == QAccessible::CharBoundary && offset + 1 < characterCount())
            return maskedRange(offset + 1, boundary, start, end);
        *start = *end = -1;
        return {};
    }

    int childCount() const override { return shownChildren(item()).size(); }

    QAccessibleInterface* child(int index) const override {
        const QList<QQuickItem*> items = shownChildren(item());
        if (index < 0 || index >= items.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(items.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object())
            return -1;
        return shownChildren(item()).indexOf(qobject_cast<QQuickItem*>(child->object()));
    }

private:
    static QString firstHeading(QQuickItem* root) {
        QList<QQuickItem*> queue = root->childItems();
        while (!queue.isEmpty()) {
            QQuickItem* candidate = queue.takeFirst();
            if (!candidate->isVisible())
                continue;
            if (QQuickItemPrivate::get(candidate)->isAccessible) {
                if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(candidate);
                    face && face->role() == QAccessible::Heading)
                    return face->text(QAccessible::Name);
            }
            queue << candidate->childItems();
        }
        return {};
    }

    bool masked() const { return QAccessibleQuickItem::state().passwordEdit; }

    // What the field shows: one mask character per typed one (TextInput's displayText).
    QString mask() const { return item()->property("displayText").toString(); }

    // A mask has no words or lines: any boundary but a character's is the whole of it.
    QString maskedRange(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const {
        const QString shown = mask();
        if (offset < 0 || offset >= shown.size()) {
            *start = *end = -1;
            return {};
        }
        if (boundary == QAccessible::CharBoundary) {
            *start = offset;
            *end = offset + 1;
        } else {
            *start = 0;
            *end = int(shown.size());
        }
        return shown.mid(*start, *end - *start);
    }
};

// Qt 6.4's AT-SPI bridge sends a name or description change with the object itself where the
// new text belongs (`any_data`); Orca then fails on it and never says that the focused button
// now reads "Check Out". Those two changes go out here, as AT-SPI spells them, on the bridge's
// own connection (events are matched to the application by their sender); every other event
// goes to the bridge as before.
void sendTextChange(QAccessibleEvent* event, const char* property, QAccessible::Text kind) {
    QAccessibleInterface* face = event->accessibleInterface();
    QSpiAccessibleBridge* bridge = QSpiAccessibleBridge::instance();
    if (!face || !face->isValid() || !bridge)
        return;
    const QString path =
        QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(face));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("PropertyChange"));
    signal << QString::fromLatin1(property) << 0 << 0 << QVariant::fromValue(QDBusVariant(face->text(kind)))
           << QVariantMap();
    bridge->dBusConnection().send(signal);
}

const QString objectPaths = QStringLiteral("/org/a11y/atspi/accessible");

// A field's placeholder is the object attribute "placeholder-text", which screen readers read as
// a placeholder (an empty field's hint). Qt 6.4's bridge answers every GetAttributes with an
// empty set: this object sits in front of the bridge's own on the accessibility bus, answers
// that one call for fields and hands every other message to the bridge.
class PlaceholderAttributes : public QDBusVirtualObject {
public:
    explicit PlaceholderAttributes(QDBusVirtualObject* bridge)
        : QDBusVirtualObject(bridge), m_bridge(bridge) {}

    QString introspect(const QString& path) const override { return m_bridge->introspect(path); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetAttributes") &&
            message.interface() == QLatin1String("org.a11y.atspi.Accessible")) {
            if (const auto placeholder = placeholderAt(message.path())) {
                QMap<QString, QString> attributes{{QStringLiteral("placeholder-text"), *placeholder}};
                return connection.send(message.createReply(QVariant::fromValue(attributes)));
            }
        }
        return m_bridge->handleMessage(message, connection);
    }

private:
    // A shown hint only: none that repeats the field's name, and none that is only the mask's
    // dots (which say nothing, "bullet bullet ...").
    static std::optional<QString> placeholderAt(const QString& path) {
        bool ok = false;
        const uint id = path.mid(objectPaths.size() + 1).toUInt(&ok);
        QAccessibleInterface* face = ok ? QAccessible::accessibleInterface(id) : nullptr;
        auto* item = face ? qobject_cast<QQuickItem*>(face->object()) : nullptr;
        if (!item || face->role() != QAccessible::EditableText)
            return std::nullopt;
        const QString placeholder = item->property("placeholderText").toString();
        const QString mask = item->property("passwordCharacter").toString();
        if (placeholder.isEmpty() || placeholder == face->text(QAccessible::Name) ||
            (!mask.isEmpty() && QString(placeholder).remove(mask).isEmpty()))
            return std::nullopt;
        return placeholder;
    }

    QPointer<QDBusVirtualObject> m_bridge;
};

// Once the bridge is on the bus: its object tree answered through PlaceholderAttributes.
void coverBridgeObjects() {
    static bool covered = false;
    QSpiAccessibleBridge* bridge = QSpiAccessibleBridge::instance();
    if (covered || !bridge)
        return;
    QDBusConnection connection = bridge->dBusConnection();
    auto* objects = qobject_cast<QDBusVirtualObject*>(connection.objectRegisteredAt(objectPaths));
    if (!connection.isConnected() || !objects)
        return;
    covered = true;
    qDBusRegisterMetaType<QMap<QString, QString>>();
    connection.unregisterObject(objectPaths, QDBusConnection::UnregisterTree);
    if (!connection.registerVirtualObject(objectPaths, new PlaceholderAttributes(objects),
                                          QDBusConnection::SubPath))
        connection.registerVirtualObject(objectPaths, objects, QDBusConnection::SubPath);
}

void updateAccessibility(QAccessibleEvent* event) {
    if (QAccessible::isActive())
        coverBridgeObjects();
    auto* quickItem = qobject_cast<QQuickItem*>(event->object());
    const bool item = quickItem != nullptr;
    // The keyboard falling back to a container kept off the bus (a stack between screens, a
    // button gone busy) is no focus to announce: Orca would say "layered pane".
    if (item && event->type() == QAccessible::Focus && !QQuickItemPrivate::get(quickItem)->isAccessible)
        return;
    if (item && QAccessible::isActive() && event->type() == QAccessible::NameChanged)
        return sendTextChange(event, "accessible-name", QAccessible::Name);
    if (item && QAccessible::isActive() && event->type() == QAccessible::DescriptionChanged)
        return sendTextChange(event, "accessible-description", QAccessible::Description);
    if (QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration()) {
        if (QPlatformAccessibility* accessibility = platform->accessibility())
            accessibility->notifyAccessibilityUpdate(event);
    }
}

QAccessibleInterface* accessibleItemFactory(const QString&, QObject* object) {
    if (auto* window = qobject_cast<QQuickWindow*>(object))
        return new AccessibleWindow(window);
    auto* item = qobject_cast<QQuickItem*>(object);
    // The same items Qt Quick makes accessible: those with an Accessible role of their own.
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new AccessibleItem(item);
}

} // namespace

void installAccessibleItems() {
    // Factories installed later are asked first: this one before Qt Quick's.
    QAccessible::installFactory(accessibleItemFactory);
    QAccessible::installUpdateHandler(updateAccessibility);
}
