#include "promptframe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

void PromptFrame::request(QQuickWindow* window) {
    if (!window)
        return;
    // update() marks the frame as one to show; the event is the one the platform would have sent
    // later. When that one still comes, the window finds nothing new to show.
    window->update();
    QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest));
}
