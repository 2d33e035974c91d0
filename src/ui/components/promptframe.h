#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>

// Shows a change the user is waiting for in the very next frame. A window draws when its platform
// delivers the update it asked for, which on some platforms is a timer a few milliseconds off
// (and an animation on screen keeps that timer going); this delivers it now.
class PromptFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Draws `window` as soon as the event loop is back, with whatever has changed by then.
    Q_INVOKABLE static void request(QQuickWindow* window);
};
