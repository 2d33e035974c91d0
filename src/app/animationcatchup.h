#pragma once

#include <QObject>

class QQuickWindow;

// Brings every running animation up to the present before the window draws a frame. Qt's basic
// render loop leaves animations on a 16 ms timer of their own, so a transition started just
// before a frame (the tabs replacing the start-up spinner) is drawn unmoved in that frame and in
// every frame until the timer's first tick. The animations keep their timer and their real-time
// pace; only the frame no longer lags behind them. With a render loop that drives animations
// itself this finds nothing to advance.
class AnimationCatchUp : public QObject {
public:
    explicit AnimationCatchUp(QQuickWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
