#pragma once

#include <QObject>
#include <QQmlEngine>

// A call put off until the event loop next turns, made once however often it was asked for in
// the meantime (what QML's Qt.callLater does, for code compiled ahead of time).
class DeferredCall : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DeferredCall(QObject* parent = nullptr);

    Q_INVOKABLE void schedule();

signals:
    void triggered();

private:
    bool m_pending = false;
};
