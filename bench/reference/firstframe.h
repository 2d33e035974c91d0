#pragma once

// What a start-up reference window prints at its first frame: "first-frame PEAK_KB", the line the
// start-up benchmark times each child to. Header-only, so the reference programs link nothing but Qt.
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

namespace firstframe {

constexpr char readyLine[] = "first-frame";

// The process's peak resident memory so far, in kB (VmHWM), or 0 when it cannot be read.
inline long peakResidentKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

inline void announce() {
    std::printf("%s %ld\n", readyLine, peakResidentKB());
    std::fflush(stdout);
}

// Shows the window that `qml` makes; its first frame ends the program.
inline int showWindow(int argc, char* argv[], const char* qml) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(qml);
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&app] {
        announce();
        app.quit();
    });
    return app.exec();
}

} // namespace firstframe
