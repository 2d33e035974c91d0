/*
 * Finds controls in a Qt Quick window by accessible name, role or visible text and works them with
 * synthetic mouse and key events. Lookups walk the item tree in paint order and put the topmost
 * match first, so a button on a sheet wins over its namesake behind it. Waits with a limit go
 * through waitUntil, which keeps the event loop running and throws StepFailure with a description
 * of the screen when time is up. click() and type() share clickWhenReady, which scrolls the
 * control into view and holds the click until it is still. Qt's private classes are recognised by
 * class name and read through properties, so both are dependencies of this code.
 */
#include "uidriver.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Climbs the meta-object chain, because a type defined in QML has a class name of its own and only
// an ancestor is called, say, QQuickText.
bool inherits(const QObject* object, const char* className) {
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), className) == 0)
            return true;
    }
    return false;
}

// The Accessible attached object is created as a child of the item it is attached to.
const QObject* accessibleAttached(const QQuickItem* item) {
    // Null means the item declares nothing accessible; callers treat that as no name and no role.
    for (const QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

// Case counts, and an empty prefix would match everything, so matches() skips criteria that are
// empty.
bool textMatches(const QString& actual, const QString& wanted, bool prefix) {
    return prefix ? actual.startsWith(wanted) : actual == wanted;
}

// In scene coordinates, so scrolling and any animated move or scale of an ancestor show up in the
// result.
QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Siblings from bottom to top. The sort must be stable: items with equal z are painted in child
// order, so a, b, c with z 0, 1, 0 become a, c, b.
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

// Names only the criteria that are set, so a timeout message says exactly what matches() was
// comparing. The role appears as its QAccessible number.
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

// An attached object without a role is reported like no attached object at all, so neither can
// match a control that asks for a role.
std::optional<QAccessible::Role> UiDriver::accessibleRole(const QQuickItem* item) {
    const QObject* attached = accessibleAttached(item);
    if (!attached)
        return {};
    const int role = attached->property("role").toInt();
    if (role == QAccessible::NoRole)
        return {};
    return QAccessible::Role(role);
}

// Text inputs are not QQuickText, so what has been typed into a field does not count as text shown
// on the screen.
QString UiDriver::visibleText(const QQuickItem* item) {
    if (inherits(item, "QQuickText"))
        return item->property("text").toString();
    return {};
}

// The part of the item left after cutting it to the window and to each clipping ancestor; empty
// when nothing remains. A 40 high item whose lower 15 lie beyond a clipping parent gives a height
// of 25. Items painted on top are not taken into account.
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
    // Opacity multiplies down the tree: 0.1 inside a parent of 0.05 gives 0.005, which counts as
    // invisible although neither value is zero.
    double opacity = 1;
    for (const QQuickItem* it = item; it; it = it->parentItem())
        opacity *= it->opacity();
    if (opacity < 0.01)
        return false;
    if (!visibleRect(item).isEmpty())
        return true;
    // Below the fold of a scroll view still counts as on this screen: a user scrolls to it.
    for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        // The nearest flickable decides; those further out matter only through its own visible
        // area.
        if (!inherits(parent, "QQuickFlickable"))
            continue;
        if (visibleRect(parent).isEmpty())
            return false;
        // Only the horizontal position is tested. An item above or below the view can be scrolled
        // to, while one wholly to the side cannot, as scrollIntoView moves vertically only.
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
    // A control with no criteria matches nothing; without this it would match every item.
    return !control.name.isEmpty() || !control.text.isEmpty() || control.role;
}

void UiDriver::collect(QQuickItem* item, const Control& control, QList<QQuickItem*>& out) const {
    if (!item->isVisible())
        return;
    // An item that is not shown is still searched below, because a container of zero size can hold
    // children that are visible.
    if (matches(item, control) && isShown(item))
        out.append(item);
    for (QQuickItem* child : paintOrder(item))
        collect(child, control, out);
}

QList<QQuickItem*> UiDriver::findAll(const Control& control) const {
    QList<QQuickItem*> found;
    if (!m_window)
        return found;
    // The window's root item holds the screens and, above them, the overlay with sheets and alerts.
    collect(m_window->contentItem(), control, found);
    // Collected from bottom to top, so reversing puts the topmost match first, which is the one
    // find() returns.
    std::reverse(found.begin(), found.end());
    return found;
}

QQuickItem* UiDriver::find(const Control& control) const {
    const QList<QQuickItem*> found = findAll(control);
    return found.isEmpty() ? nullptr : found.first();
}

// The condition is tested before the deadline, so it runs at least once even with a zero timeout.
// An exception thrown by the condition passes straight through and ends the wait early.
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
        // Runs the event loop between looks. The app lives in this same thread and could not make
        // progress if this merely slept.
        QTest::qWait(20);
    }
}

// The pointer comes from the last look and may dangle once the event loop has run again, so use it
// at once or look the item up anew.
QQuickItem* UiDriver::waitFor(const Control& control, std::chrono::milliseconds timeout) {
    QQuickItem* found = nullptr;
    waitUntil([&] { return (found = find(control)) != nullptr; }, timeout, control.describe());
    return found;
}

// Gone means no longer shown; the item itself may still exist, hidden.
void UiDriver::waitGone(const Control& control, std::chrono::milliseconds timeout) {
    waitUntil([&] { return find(control) == nullptr; }, timeout, QStringLiteral("%1 to go away").arg(control.describe()));
}

// Centres the item in each flickable around it that does not show its full height, and returns
// whether anything moved. An item at 700 to 740 in a view 600 high, with contentY 0 and
// contentHeight 1000, asks for 720 - 300 = 420, is held to the maximum of 400 and ends up at 300
// to 340.
bool UiDriver::scrollIntoView(QQuickItem* item) {
    bool moved = false;
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!inherits(parent, "QQuickFlickable"))
            continue;
        const QRectF rect = item->mapRectToItem(parent, QRectF(0, 0, item->width(), item->height()));
        if (rect.top() >= 0 && rect.bottom() <= parent->height())
            continue;
        // Content need not start at zero, as in a list view, so both ends of the range are counted
        // from originY.
        const double originY = parent->property("originY").toDouble();
        const double contentHeight = parent->property("contentHeight").toDouble();
        const double maxY = originY + std::max(0.0, contentHeight - parent->height());
        const double contentY = parent->property("contentY").toDouble();
        const double wanted = std::clamp(contentY + rect.center().y() - parent->height() / 2, originY, maxY);
        // An item taller than the view fails the fit test on every round. Reporting only real
        // movement keeps clickWhenReady from starting over forever.
        if (std::abs(wanted - contentY) >= 0.5) {
            parent->setProperty("contentY", wanted);
            moved = true;
        }
    }
    return moved;
}

// Sheets and alerts slide and fade on the overlay; one on its way in or out is shown but not
// open, and a modal one still takes every tap until it has closed.
bool UiDriver::popupInTransition(const QQuickWindow* window) {
    for (const QQuickItem* layer : window->contentItem()->childItems()) {
        if (!inherits(layer, "QQuickOverlay"))
            continue;
        for (const QQuickItem* popupItem : layer->childItems()) {
            // A popup is not an item itself; it is found as the QObject parent of the item that it
            // puts on the overlay.
            const QObject* popup = popupItem->parent();
            // Visible but not opened holds during both the enter and the exit transition.
            if (popup && inherits(popup, "QQuickPopup") && popup->property("visible").toBool()
                && !popup->property("opened").toBool())
                return true;
        }
    }
    return false;
}

bool UiDriver::Settling::atRest(QQuickItem* item) {
    // A screen still sliding in takes no taps (a stack view ignores them while busy), and a user
    // waits for it to come to rest anyway.
    bool busy = false;
    // Looks only at stack views around this item, whereas a popup in transition anywhere in the
    // window holds it up.
    for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (inherits(parent, "QQuickStackView") && parent->property("busy").toBool())
            busy = true;
    }
    if (item->window() && popupInTransition(item->window()))
        busy = true;
    const QRectF now = sceneRect(item);
    // Any change of item or position starts the count again. The first look only records the
    // position and three more must agree with it, so the fourth is the earliest to succeed,
    // roughly 60 ms later at waitUntil's pace.
    if (item != tracked || busy || now != last) {
        tracked = item;
        last = now;
        steadyFor = 0;
        return false;
    }
    return ++steadyFor >= 3;
}

QPointer<QQuickItem> UiDriver::clickWhenReady(const std::function<QQuickItem*()>& locate,
                                              std::chrono::milliseconds timeout, const QString& what) {
    // Items come and go while the event loop runs, so each round looks the control up afresh
    // and the click follows the last look without giving the loop a turn in between.
    Settling settling;
    QQuickItem* target = nullptr;
    waitUntil([&] {
        target = locate();
        if (!target || !target->isEnabled()) {
            // A control that vanished or was disabled has to prove itself steady from the start
            // when it returns.
            settling = {};
            return false;
        }
        if (scrollIntoView(target)) {
            settling = {};
            return false;
        }
        // The visible area is checked as well because the click goes to its centre, and an item
        // that is clipped away entirely has none.
        return settling.atRest(target) && !visibleRect(target).isEmpty();
    }, timeout, what);
    // Handling the click may destroy the item, for example when a screen closes; the QPointer then
    // turns null instead of dangling.
    QPointer<QQuickItem> clicked(target);
    // Aims at the centre of the visible part, so a partly clipped control is still hit.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, visibleRect(target).center().toPoint());
    QTest::qWait(30);
    return clicked;
}

// Unlike clickWhenReady, this neither scrolls nor requires the control to be enabled.
QQuickItem* UiDriver::waitAtRest(const Control& control, std::chrono::milliseconds timeout) {
    Settling settling;
    QQuickItem* found = nullptr;
    waitUntil([&] {
        found = find(control);
        return found && settling.atRest(found);
    }, timeout, QStringLiteral("%1, at rest").arg(control.describe()));
    return found;
}

// Watches stack views and popups only; other animations do not hold it up. The search is a
// std::function so that it can call itself for the children.
void UiDriver::waitIdle(std::chrono::milliseconds timeout) {
    std::function<bool(const QQuickItem*)> busy = [&](const QQuickItem* item) {
        if (inherits(item, "QQuickStackView") && item->property("busy").toBool())
            return true;
        const auto children = item->childItems();
        return std::any_of(children.begin(), children.end(), busy);
    };
    waitUntil([&] { return !busy(m_window->contentItem()) && !popupInTransition(m_window); }, timeout,
              QStringLiteral("the screens to finish their transitions"));
    QTest::qWait(50);
}

void UiDriver::click(const Control& control, std::chrono::milliseconds timeout) {
    clickWhenReady([&] { return find(control); }, timeout,
                   QStringLiteral("%1, enabled and at rest").arg(control.describe()));
}

// Accepts the item itself or the first editor found below it, so it serves both a bare input and
// one wrapped in a container. Null when there is none.
QQuickItem* UiDriver::editableIn(QQuickItem* item) const {
    if (inherits(item, "QQuickTextInput") || inherits(item, "QQuickTextEdit"))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = editableIn(child))
            return found;
    }
    return nullptr;
}

QQuickItem* UiDriver::findField(const Control& field) const {
    // Focus and text belong to the editor, so that is returned rather than the named item around
    // it.
    if (QQuickItem* item = find(field))
        return editableIn(item);
    // Qt keeps the accessible name of a password field to itself, so such a field is found the
    // way a sighted user finds it: right under its label.
    QList<QQuickItem*> labels = findAll(Control::named(field.name));
    labels += findAll(Control::showing(field.name));
    QList<QQuickItem*> inputs;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if ((inherits(item, "QQuickTextInput") || inherits(item, "QQuickTextEdit")) && isShown(item))
            inputs.append(item);
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(m_window->contentItem());
    QQuickItem* best = nullptr;
    double bestGap = 0;
    for (const QQuickItem* label : labels) {
        // A candidate with an editor inside is a field, not a label, and must not be used to look
        // for another field beneath it.
        if (editableIn(const_cast<QQuickItem*>(label)))
            continue;
        const QRectF below = sceneRect(label);
        for (QQuickItem* input : inputs) {
            const QRectF r = sceneRect(input);
            // With a label ending at 100, inputs starting from 99 to 160 qualify if they also
            // overlap it horizontally. Of two starting at 108 and 156, the gaps are 8 and 56 and
            // the first one wins.
            const double gap = r.top() - below.bottom();
            if (gap < -1 || gap > 60 || r.right() < below.left() || r.left() > below.right())
                continue;
            if (!best || gap < bestGap) {
                best = input;
                bestGap = gap;
            }
        }
    }
    return best;
}

// Clicks the field, replaces its content one key at a time and reads the result back. A field that
// reformats or rejects input therefore fails here, close to the cause.
void UiDriver::type(const Control& field, const QString& text, std::chrono::milliseconds timeout) {
    const QPointer<QQuickItem> input = clickWhenReady([&] { return findField(field); }, timeout,
                                                      QStringLiteral("a text field for %1").arg(field.describe()));
    // Keys go to whichever item has the focus, so typing must wait for it. If the click destroyed
    // the input, the null pointer makes this time out with a message.
    waitUntil([&] { return input && input->hasActiveFocus(); }, std::chrono::seconds(2),
              QStringLiteral("%1 to take the focus when clicked").arg(field.describe()));
    // Selects everything and deletes it, so the new text replaces the old instead of being added
    // to it.
    if (!input->property("text").toString().isEmpty()) {
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Backspace);
    }
    // ASCII goes out as ordinary key clicks. Other characters, such as é, have no plain key to
    // press and are sent as an event that carries the text alone.
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(m_window, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // The text property holds the real characters even where the field displays dots, so passwords
    // can be compared too.
    const QString shown = input ? input->property("text").toString() : QString();
    if (shown != text)
        throw StepFailure(QStringLiteral("typed \"%1\" into %2 but it holds \"%3\"")
                              .arg(text, field.describe(), shown)
                              .toStdString());
}

// Lists what isShown() accepts, in paint order: accessible names in brackets, other text in
// quotes. An item with a name is listed by that name only, and repeats are dropped to keep the
// message short.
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
        walk(m_window->contentItem());
    seen.removeDuplicates();
    return seen.isEmpty() ? QStringLiteral("nothing") : seen.join(QStringLiteral(" "));
}

QImage UiDriver::grab() {
    return m_window->grabWindow();
}

// The file extension selects the image format. False means the file could not be written, which
// Tour::step treats as a failure.
bool UiDriver::screenshot(const QString& path) {
    return grab().save(path);
}

double UiDriver::colourShare(QQuickItem* item, const QColor& colour, int tolerance) {
    const QRectF shown = visibleRect(item);
    const QImage image = grab();
    // The grab is in device pixels while items are measured in logical ones. An 800 wide window
    // grabbed at 1600 gives a scale of 2, so a point at 10, 20 is read at 20, 40.
    const double scale = image.width() / double(m_window->width());
    const QRect rect = QRectF(shown.topLeft() * scale, shown.size() * scale).toRect() & image.rect();
    // Nothing visible counts as a share of zero and also avoids a division by zero below.
    if (rect.isEmpty())
        return 0;
    qint64 close = 0;
    // QRect's bottom and right are the last pixels inside it, hence <= in both loops.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Each channel is compared by itself: with a tolerance of 10, a red of 200 accepts 190
            // to 210, and green and blue must fit as well. Blended edge pixels can fall outside,
            // so even a solid shape may score below its full area.
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance
                && std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++close;
        }
    }
    return double(close) / (qint64(rect.width()) * rect.height());
}
