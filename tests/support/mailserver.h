#pragma once

#include "testcertificates.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real receiving mail server for a test: aiosmtpd (Debian's python3-aiosmtpd) on a free
// loopback port, with STARTTLS required under a certificate from a test authority and AUTH
// required for one account. What it received is read back as Python's e-mail parser saw it:
//
//   MailServer mail(QStringLiteral("orvane"), QStringLiteral("Mail-Pa55"));
//   QVERIFY2(mail.start(), qPrintable(mail.errorString()));
//   ServerProcess server({"--smtp", mail.url(), ..., "--smtp-ca-file", mail.caFile()});
//   QVERIFY(mail.waitForMessages(1));
//   mail.messages().first()["body"].toString()
//
// start() again after stop() takes the same port, for a mail server that is down and comes back.
class MailServer {
public:
    enum class Tls {
        starttls, // smtp://, STARTTLS required before anything else
        implicit, // smtps://
        none,     // smtp:// with no TLS offered
    };

    MailServer(QString user, QString password, Tls tls = Tls::starttls,
               QString host = QStringLiteral("127.0.0.1"));
    ~MailServer();

    MailServer(const MailServer&) = delete;
    MailServer& operator=(const MailServer&) = delete;

    bool start(int timeoutMs = 15000);
    void stop();
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    QString url() const {
        return QStringLiteral("%1://%2:%3")
            .arg(m_tls == Tls::implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"), m_host)
            .arg(m_port);
    }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    // A file holding `password`, for --smtp-password-file.
    QString passwordFile(const QString& password);

    // Each message received, oldest first: mail_from, rcpt_tos, tls, authenticated, headers
    // ([name, decoded value] pairs), defects, content_type, charset, transfer_encoding, body
    // (decoded text), and raw (the bytes as received, Latin-1).
    QList<QJsonObject> messages() const;
    // Waits until at least `count` messages are in.
    bool waitForMessages(int count, int timeoutMs = 15000) const;
    // One line per sign-in attempt: "OK NAME" or "FAIL NAME".
    QStringList authAttempts() const;

private:
    QString m_user;
    QString m_password;
    Tls m_tls;
    QString m_host;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_setupError;
    QString m_error;
    int m_files = 0;
};
