#pragma once

// A server process a benchmark drives: started, its port read off its "listening on" line, its
// log drained, and stopped the way its owner would when it goes.
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

struct StopServer {
    void operator()(QProcess* process) const {
        process->terminate();
        if (!process->waitForFinished(10000))
            process->kill();
        process->waitForFinished(2000);
        delete process;
    }
};
using BenchServer = std::unique_ptr<QProcess, StopServer>;

// The listening server and its port, or null with a sentence in `error`.
inline BenchServer startBenchServer(const QString& program, const QStringList& arguments, quint16& port,
                                    QString& error) {
    BenchServer process(new QProcess);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
    if (!process->waitForStarted(10000)) {
        error = QStringLiteral("cannot start ") + program;
        return nullptr;
    }
    static const QRegularExpression listening(QStringLiteral("listening on https?://[^ ]*:(\\d+)/"));
    while (process->waitForReadyRead(15000)) {
        while (process->canReadLine()) {
            const auto match = listening.match(QString::fromUtf8(process->readLine()));
            if (match.hasMatch()) {
                port = quint16(match.captured(1).toUInt());
                // Keep reading its log, so a full pipe never stalls it.
                QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(),
                                 [p = process.get()] { p->readAllStandardOutput(); });
                return process;
            }
        }
    }
    error = program + QStringLiteral(" did not start listening");
    return nullptr;
}
