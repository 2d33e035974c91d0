#include "animationcatchup.h"

#include <QEvent>
#include <QQuickWindow>
#include <QtCore/private/qabstractanimation_p.h>

AnimationCatchUp::AnimationCatchUp(QQuickWindow& window) : QObject(&window) {
    window.installEventFilter(this);
}

bool AnimationCatchUp::eventFilter(QObject* watched, QEvent* event) {
    // The basic render loop draws a frame on the window's update request; the animations tick
    // first, as they would from their timer at that instant.
    if (event->type() == QEvent::UpdateRequest) {
        if (QUnifiedTimer* timer = QUnifiedTimer::instance(false))
            timer->updateAnimationTimers();
    }
    return QObject::eventFilter(watched, event);
}
