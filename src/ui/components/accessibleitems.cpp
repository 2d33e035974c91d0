#include "accessibleitems.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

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
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        // Qt 6.4's Accessible attached object answers an empty name for a password field. Its
        // label is no secret (the text stays masked): such a field keeps it in a property of its
        // own, `accessibleLabel` (OrvaneField's input).
        if (kind == QAccessible::Name && QAccessibleQuickItem::state().passwordEdit) {
            const QString label = item()->property("accessibleLabel").toString();
            if (!label.isEmpty())
                return label;
        }
        return QAccessibleQuickItem::text(kind);
    }

    // Qt 6.4 lists hidden items (a hidden button, a page of a stack not shown) beside the shown
    // ones; a screen reader would read them out.
    int childCount() const override { return shownChildren().size(); }

    QAccessibleInterface* child(int index) const override {
        const QList<QQuickItem*> items = shownChildren();
        if (index < 0 || index >= items.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(items.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object())
            return -1;
        return shownChildren().indexOf(qobject_cast<QQuickItem*>(child->object()));
    }

private:
    QList<QQuickItem*> shownChildren() const {
        QList<QQuickItem*> items = childItems();
        items.removeIf(
            [](const QQuickItem* child) { return !child->isVisible() || qFuzzyIsNull(child->opacity()); });
        return items;
    }
};

QAccessibleInterface* accessibleItemFactory(const QString&, QObject* object) {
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
}
