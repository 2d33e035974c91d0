#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A certificate authority made for one test run with the `openssl` command, and server
// certificates it (or nobody) signed. Nothing here is trusted anywhere until a test says so.
class TestCertificates {
public:
    enum class Kind {
        good,        // signed by the authority, for 127.0.0.1, valid now
        selfSigned,  // for 127.0.0.1, valid now, signed by itself
        expired,     // signed by the authority, for 127.0.0.1, valid until yesterday
        notYetValid, // signed by the authority, for 127.0.0.1, valid from tomorrow
        wrongHost,   // signed by the authority, valid now, for another host name only
    };

    struct Identity {
        QSslCertificate certificate;
        QSslKey key;
    };

    // Makes the authority; isValid() says whether that worked (why not, in error()).
    TestCertificates();

    bool isValid() const { return !m_authority.isNull(); }
    QString error() const { return m_error; }
    QSslCertificate authority() const { return m_authority; }

    // A server certificate and its key; null ones (and error() set) on failure.
    Identity make(Kind kind);

    // A server configuration presenting `identity`.
    static QSslConfiguration serverConfiguration(const Identity& identity);
    // Makes the authority the only one this process's TLS clients trust.
    void trustOnlyTheAuthority() const;

private:
    bool run(const QStringList& arguments, const QString& subjectAltName = QString());
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QSslCertificate m_authority;
    QString m_error;
    int m_serial = 0;
};
