#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

// The built orvane-server, started for a test on a free loopback port:
//
//   ServerProcess server({"--demo", "--now", "2025-03-14T08:55:00Z"});
//   QVERIFY2(server.start(), qPrintable(server.errorString()));
//   APIClient api(server.baseURL(), tokens);
//   ... server.lastCode("a@b.test") ...
//
// It runs on ":memory:" by default, or on a database file in a private temporary folder, which
// survives restart() and can be handed to the administrator's commands. With
// ORVANE_TEST_DATABASE=postgresql every server gets a new database in the test process's own
// PostgreSQL cluster instead (see PostgresCluster). Password hashing is cheap unless the
// arguments say otherwise. The process is stopped on destruction.
class ServerProcess {
public:
    enum class Storage { memory, file };

    explicit ServerProcess(QStringList extraArguments = {}, Storage storage = Storage::memory);
    // A server on a database that another one may share: a file path or a postgresql:// address.
    ServerProcess(QStringList extraArguments, QString databaseLocation);
    ~ServerProcess();

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server and waits for its "listening on" line. False (see errorString) if it
    // exits or does not listen within the time.
    bool start(int timeoutMs = 15000);
    // Stops the server and starts it again on the same database, with new extra arguments
    // when given (for example a later --now).
    bool restart(std::optional<QStringList> extraArguments = {}, int timeoutMs = 15000);
    // Asks the server to quit (SIGTERM), which it does cleanly; kills it if it does not.
    void stop();
    // Kills the server at once (SIGKILL), as a crash or the OOM killer would.
    void kill();
    bool isRunning() const;
    // How the last stopped server ended: its exit code, or -1 when it crashed or had to be killed.
    int lastExitCode() const { return m_lastExitCode; }

    QUrl baseURL() const { return m_baseURL; }
    QString errorString() const { return m_error; }
    // The file path, or the postgresql:// address.
    QString databasePath() const { return m_databasePath; }

    // Every line the server printed so far (reads what is waiting in the pipe first).
    QStringList outputLines();
    // Every code the server logged for that address, oldest first; and the latest one.
    QStringList codesFor(const QString& email);
    std::optional<QString> lastCode(const QString& email);

    struct CommandResult {
        int exitCode = -1;
        QString standardOutput;
        QString standardError;
    };
    // Runs the binary with exactly these arguments (no server defaults) and waits for it to end;
    // `input` is its standard input.
    static CommandResult run(const QStringList& arguments, int timeoutMs = 30000,
                             const QByteArray& input = {});
    // approve | reject | suspend EMAIL, or list, against this server's database file.
    CommandResult admin(const QString& command, const QString& email = {});
    // Any administrator's command against this server's database: the command's words ("office",
    // "add"), then --database, then `arguments`.
    CommandResult command(const QStringList& words, const QStringList& arguments = {},
                          const QByteArray& input = {});
    // Moves the running server's clock (started with --now) on, instead of waiting; file storage only.
    bool advanceClock(int seconds);

    static QString binaryPath();
    // A connection of the test's own to a server's database (a file or a postgresql:// address),
    // for what the API cannot set up; the caller opens it, and removes it by name afterwards.
    static QSqlDatabase addTestConnection(const QString& location, const QString& connectionName);

private:
    void drain();

    QStringList m_extraArguments;
    Storage m_storage;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_databasePath;
    QString m_setupError;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QStringList m_lines;
    QUrl m_baseURL;
    QString m_error;
    int m_lastExitCode = -1;
};
