#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>

// Where and how mail is handed over: an smtp:// (STARTTLS required, plain only to a loopback
// host) or smtps:// address, the envelope sender, the account to sign in with, and the CA
// certificates that vouch for the mail server (the system's unless a file is named).
struct SmtpSettings {
    QUrl url;
    QString from;
    QString user;     // empty: no sign-in
    QString password; // with `user`
    QString caFile;   // empty: the system's CA bundle
    long connectTimeoutMs = 20'000;
    long timeoutMs = 60'000;

    // Why these cannot be used (a sentence for the command line), or empty.
    static QString urlProblem(const QUrl& url);
    static bool isLoopbackHost(const QString& host);
};

// Hands one message at a time to the mail server with libcurl's SMTP client. Used from one
// thread; curl_global_init must have run before.
class SmtpSender {
public:
    explicit SmtpSender(SmtpSettings settings) : m_settings(std::move(settings)) {}

    struct Result {
        enum class Kind { sent, tryAgain, refused };
        Kind kind = Kind::tryAgain;
        QString error; // for the log: never the password
        bool signInFailed = false;
    };

    // `stop`, when it becomes true, aborts a transfer under way (it then reads tryAgain).
    Result send(const QString& recipient, const QByteArray& message, const std::atomic<bool>& stop);

    const SmtpSettings& settings() const { return m_settings; }

private:
    SmtpSettings m_settings;
};
