#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

// What the tour needs of the running server besides its API: the codes it sends (which reach
// only its log) and the administrator's approval (its command line on the same database).
class ServerLink {
public:
    // `output` returns everything the server has printed so far.
    ServerLink(QString serverProgram, QString databasePath, std::function<QString()> output);

    // The newest code the server sent to the address, waiting for its log line.
    QString waitForCode(const QString& email, std::chrono::milliseconds timeout) const;
    // Runs `orvane-server approve --database PATH EMAIL`; throws StepFailure when it fails.
    void approve(const QString& email) const;
    // Runs `orvane-server advance-clock --database PATH SECONDS`: the server's pinned clock moves
    // on without the tour waiting. Throws StepFailure when it fails.
    void advanceClock(int seconds) const;

    // Reads a log file as it grows (the demo hands the server's output to the tour this way).
    static std::function<QString()> fileOutput(const QString& path);

private:
    void runAdmin(const QStringList& arguments) const;

    QString m_program;
    QString m_database;
    std::function<QString()> m_output;
};
