#include "uidriver.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

bool inherits(const QObject* object, const char* className) {
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), className) == 0)
            return true;
    }
    return false;
}

// The Accessible attached object is created as a child of the item it is attached to.
const QObject* accessibleAttached(const QQuickItem* item) {
    for (const QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

bool textMatches(const QString& actual, const QString& wanted, bool prefix) {
    return prefix ? actual.startsWith(wanted) : actual == wanted;
}

QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QList<QQuickItem*> paintOrder(const QQuickItem* item) {
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    return children;
}

QString oneLine(QString text) {
    text.replace(u'\n', u' ');
    return text.simplified();
}

} // namespace

QString Control::describe() const {
    QStringList parts;
    if (!name.isEmpty())
        parts << (prefix ? QStringLiteral("a control named \"%1…\"") : QStringLiteral("a control named \"%1\"")).arg(name);
    if (role)
        parts << QStringLiteral("role %1").arg(int(*role));
    if (!text.isEmpty())
        parts << (prefix ? QStringLiteral("text \"%1…\"") : QStringLiteral("text \"%1\"")).arg(text);
    return parts.join(QStringLiteral(", "));
}

UiDriver::UiDriver(QQuickWindow* window) : m_window(window) {}

QString UiDriver::accessibleName(const QQuickItem* item) {
    const QObject* attached = accessibleAttached(item);
    return attached ? attached->property("name").toString() : QString();
}

std::optional<QAccessible::Role> UiDriver::accessibleRole(const QQuickItem* item) {
    const QObject* attached = accessibleAttached(item);
    if (!attached)
        return {};
    const int role = attached->property("role").toInt();
    if (role == QAccessible::NoRole)
        return {};
    return QAccessible::Role(role);
}

QString UiDriver::visibleText(const QQuickItem* item) {
    if (inherits(item, "QQuickText"))
        return item->property("text").toString();
    return {};
}

QRectF UiDriver::visibleRect(const QQuickItem* item) const {
    QRectF rect = sceneRect(item) & QRectF(0, 0, m_window->width(), m_window->height());
    for (const QQuickItem* parent = item->parentItem(); parent && !rect.isEmpty(); parent = parent->parentItem()) {
        if (parent->clip())
            rect &= sceneRect(parent);
    }
    return rect;
}

bool UiDriver::isShown(const QQuickItem* item) const {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    double opacity = 1;
    for (const QQuickItem* it = item; it; it = it->parentItem())
        opacity *= it->opacity();
    if (opacity < 0.01)
        return false;
    if (!visibleRect(item).isEmpty())
        return true;
    // Below the fold of a scroll view still counts as on this screen: a user scrolls to it.
    for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!inherits(parent, "QQuickFlickable"))
            continue;
        if (visibleRect(parent).isEmpty())
            return false;
        const QRectF inFlickable = item->mapRectToItem(parent, QRectF(0, 0, item->width(), item->height()));
        return inFlickable.right() > 0 && inFlickable.left() < parent->width();
    }
    return false;
}

bool UiDriver::matches(const QQuickItem* item, const Control& control) const {
    if (!control.name.isEmpty() && !textMatches(accessibleName(item), control.name, control.prefix))
        return false;
    if (control.role && accessibleRole(item) != control.role)
        return false;
    if (!control.text.isEmpty() && !textMatches(visibleText(item), control.text, control.prefix))
        return false;
    return !control.name.isEmpty() || !control.text.isEmpty() || control.role;
}

void UiDriver::collect(QQuickItem* item, const Control& control, QList<QQuickItem*>& out) const {
    if (!item->isVisible())
        return;
    if (matches(item, control) && isShown(item))
        out.append(item);
    for (QQuickItem* child : paintOrder(item))
        collect(child, control, out);
}

QList<QQuickItem*> UiDriver::findAll(const Control& control) const {
    QList<QQuickItem*> found;
    if (!m_window)
        return found;
    collect(m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem() : m_window->contentItem(),
            control, found);
    std::reverse(found.begin(), found.end());
    return found;
}

QQuickItem* UiDriver::find(const Control& control) const {
    const QList<QQuickItem*> found = findAll(control);
    return found.isEmpty() ? nullptr : found.first();
}

void UiDriver::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                         const QString& what) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            throw StepFailure(QStringLiteral("expected %1 within %2 s; the screen showed: %3")
                                  .arg(what)
                                  .arg(timeout.count() / 1000.0)
                                  .arg(describeScreen())
                                  .toStdString());
        QTest::qWait(20);
    }
}

QQuickItem* UiDriver::waitFor(const Control& control, std::chrono::milliseconds timeout) {
    QQuickItem* found = nullptr;
    waitUntil([&] { return (found = find(control)) != nullptr; }, timeout, control.describe());
    return found;
}

void UiDriver::waitGone(const Control& control, std::chrono::milliseconds timeout) {
    waitUntil([&] { return find(control) == nullptr; }, timeout, QStringLiteral("%1 to go away").arg(control.describe()));
}

void UiDriver::scrollIntoView(QQuickItem* item) {
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!inherits(parent, "QQuickFlickable"))
            continue;
        const QRectF rect = item->mapRectToItem(parent, QRectF(0, 0, item->width(), item->height()));
        if (rect.top() >= 0 && rect.bottom() <= parent->height())
            continue;
        const double originY = parent->property("originY").toDouble();
        const double contentHeight = parent->property("contentHeight").toDouble();
        const double maxY = originY + std::max(0.0, contentHeight - parent->height());
        const double wanted = parent->property("contentY").toDouble() + rect.center().y() - parent->height() / 2;
        parent->setProperty("contentY", std::clamp(wanted, originY, maxY));
    }
    // Let the moved content settle into place before anything looks at it.
    QTest::qWait(50);
}

void UiDriver::click(QQuickItem* item) {
    scrollIntoView(item);
    const QRectF rect = visibleRect(item);
    if (rect.isEmpty())
        throw StepFailure(QStringLiteral("\"%1\" is on the screen but cannot be brought into view")
                              .arg(accessibleName(item).isEmpty() ? visibleText(item) : accessibleName(item))
                              .toStdString());
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, rect.center().toPoint());
    QTest::qWait(30);
}

void UiDriver::click(const Control& control, std::chrono::milliseconds timeout) {
    QQuickItem* item = nullptr;
    // A control that is on screen but still disabled (a button waiting for its form) is not yet
    // clickable for a user either.
    waitUntil([&] {
        item = find(control);
        return item && item->isEnabled();
    }, timeout, QStringLiteral("%1, enabled").arg(control.describe()));
    click(item);
}

QQuickItem* UiDriver::editableIn(QQuickItem* item) const {
    if (inherits(item, "QQuickTextInput") || inherits(item, "QQuickTextEdit"))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = editableIn(child))
            return found;
    }
    return nullptr;
}

void UiDriver::type(const Control& field, const QString& text, std::chrono::milliseconds timeout) {
    QQuickItem* item = waitFor(field, timeout);
    QQuickItem* input = editableIn(item);
    if (!input)
        throw StepFailure(QStringLiteral("%1 is not a text field").arg(field.describe()).toStdString());
    click(input);
    waitUntil([&] { return input->hasActiveFocus(); }, std::chrono::seconds(2),
              QStringLiteral("%1 to take the focus when clicked").arg(field.describe()));
    if (!input->property("text").toString().isEmpty()) {
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Backspace);
    }
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(m_window, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    const QString shown = input->property("text").toString();
    if (shown != text)
        throw StepFailure(QStringLiteral("typed \"%1\" into %2 but it holds \"%3\"")
                              .arg(text, field.describe(), shown)
                              .toStdString());
}

QString UiDriver::describeScreen() const {
    QStringList seen;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (isShown(item)) {
            const QString name = oneLine(accessibleName(item));
            const QString text = oneLine(visibleText(item));
            if (!name.isEmpty())
                seen << QStringLiteral("[%1]").arg(name);
            else if (!text.isEmpty())
                seen << QStringLiteral("\"%1\"").arg(text);
        }
        for (QQuickItem* child : paintOrder(item))
            walk(child);
    };
    if (m_window)
        walk(m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem() : m_window->contentItem());
    seen.removeDuplicates();
    return seen.isEmpty() ? QStringLiteral("nothing") : seen.join(QStringLiteral(" "));
}

QImage UiDriver::grab() {
    return m_window->grabWindow();
}

bool UiDriver::screenshot(const QString& path) {
    return grab().save(path);
}

double UiDriver::colourShare(QQuickItem* item, const QColor& colour, int tolerance) {
    const QImage image = grab();
    const double scale = image.width() / double(m_window->width());
    const QRect rect = QRectF(visibleRect(item).topLeft() * scale, visibleRect(item).size() * scale).toRect()
                       & image.rect();
    if (rect.isEmpty())
        return 0;
    qint64 close = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance
                && std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++close;
        }
    }
    return double(close) / (qint64(rect.width()) * rect.height());
}
