#pragma once

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QQuickItem;

// What a step expected and did not see, with a picture in words of what was on screen.
class StepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A control as a user or a screen reader tells it: by its accessible name and role, or by its
// visible text. Text and name match exactly unless `prefix` is set.
struct Control {
    QString name;                           // Accessible.name
    std::optional<QAccessible::Role> role;  // Accessible.role
    QString text;                           // the visible text of a Text, Label or Button
    bool prefix = false;                    // name / text need only start with the given value

    static Control named(QString name, std::optional<QAccessible::Role> role = {}) {
        return {std::move(name), role, {}, false};
    }
    static Control button(QString name) { return named(std::move(name), QAccessible::Button); }
    static Control link(QString name) { return named(std::move(name), QAccessible::Link); }
    static Control field(QString name) { return named(std::move(name), QAccessible::EditableText); }
    static Control showing(QString text) { return {{}, {}, std::move(text), false}; }
    static Control showingPrefix(QString text) { return {{}, {}, std::move(text), true}; }
    static Control namedPrefix(QString name) { return {std::move(name), {}, {}, true}; }

    QString describe() const;
};

// Drives a Qt Quick window the way a user does: finds what is visible on screen, clicks at its
// centre and types into the field that has the focus. Nothing is called on the screens' objects.
class UiDriver {
public:
    explicit UiDriver(QQuickWindow* window);

    QQuickWindow* window() const { return m_window; }

    // Visible items matching the control, front-most (last drawn) first.
    QList<QQuickItem*> findAll(const Control& control) const;
    QQuickItem* find(const Control& control) const;

    // Spins the event loop until the control is visible, or throws StepFailure naming it and
    // listing what the screen showed instead.
    QQuickItem* waitFor(const Control& control, std::chrono::milliseconds timeout);
    void waitGone(const Control& control, std::chrono::milliseconds timeout);
    // As waitFor, and then until the control has stopped moving (a screen sliding or fading in).
    QQuickItem* waitAtRest(const Control& control, std::chrono::milliseconds timeout);
    // Until no screen is in the middle of a transition.
    void waitIdle(std::chrono::milliseconds timeout);
    // Spins until the condition holds; `what` names it in the failure.
    void waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                   const QString& what);

    // Waits for the control to be enabled and at rest, scrolls it into view if a flickable holds
    // it off screen, then clicks its centre.
    void click(const Control& control, std::chrono::milliseconds timeout);
    // Clicks the field to give it the focus, then types the text key by key.
    void type(const Control& field, const QString& text, std::chrono::milliseconds timeout);

    // The visible accessible names and texts, in drawing order, for failure reports.
    QString describeScreen() const;
    // The window as drawn now.
    QImage grab();
    bool screenshot(const QString& path);
    // Scrolls the item into view (for a screenshot that shows it).
    void reveal(QQuickItem* item) { scrollIntoView(item); }
    // The share of the item's on-screen pixels whose colour is close to `colour` (0 to 1).
    double colourShare(QQuickItem* item, const QColor& colour, int tolerance = 40);

    static QString accessibleName(const QQuickItem* item);
    static std::optional<QAccessible::Role> accessibleRole(const QQuickItem* item);
    static QString visibleText(const QQuickItem* item);
    // The part of the item inside the window and every clipping ancestor, in window coordinates.
    QRectF visibleRect(const QQuickItem* item) const;

private:
    bool isShown(const QQuickItem* item) const;
    bool matches(const QQuickItem* item, const Control& control) const;
    void collect(QQuickItem* item, const Control& control, QList<QQuickItem*>& out) const;
    struct Settling {
        const QQuickItem* tracked = nullptr;
        QRectF last;
        int steadyFor = 0;
        bool atRest(QQuickItem* item);
    };
    static bool popupInTransition(const QQuickWindow* window);
    // True when it had to move a flickable's content.
    bool scrollIntoView(QQuickItem* item);
    QPointer<QQuickItem> clickWhenReady(const std::function<QQuickItem*()>& locate, std::chrono::milliseconds timeout,
                                        const QString& what);
    QQuickItem* editableIn(QQuickItem* item) const;
    // The field named so, or the one right under a label saying so.
    QQuickItem* findField(const Control& field) const;

    QPointer<QQuickWindow> m_window;
};
