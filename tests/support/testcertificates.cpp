/*
 * Drives the openssl command in a private temporary folder to create a certificate authority and
 * server certificates that are good or wrong in one chosen way. The constructor writes the files
 * openssl works from and makes the authority, whose key and certificate make() then signs with.
 * Each call goes through run(), which supplies the configuration and the host name. Failures are
 * recorded in m_error and show as null certificates or keys; nothing throws.
 */
#include "testcertificates.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// One configuration for every openssl call, so the machine's own openssl.cnf plays no part.
const char* const configuration = R"(
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ authority ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ server ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $ENV::ORVANE_SAN
[ ca ]
default_ca = test_ca
[ test_ca ]
dir = .
database = index.txt
new_certs_dir = .
certificate = ca.pem
private_key = ca.key
serial = serial
default_md = sha256
policy = any_name
unique_subject = no
[ any_name ]
commonName = supplied
)";

// Converted to UTC first because the final Z says so: 14 March 2025, 08:55 UTC becomes
// 20250314085500Z.
QString asn1Time(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + u'Z';
}

// An unreadable file gives empty bytes, from which Qt builds a null certificate or key; the
// callers test for that.
QByteArray readFile(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestCertificates::TestCertificates() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QFile config(path(QStringLiteral("openssl.cnf")));
    QFile index(path(QStringLiteral("index.txt")));
    QFile serial(path(QStringLiteral("serial")));
    // Opening the index for writing is what creates it: `openssl ca` needs its database file to
    // exist, and an empty one means nothing issued yet.
    if (!config.open(QIODevice::WriteOnly) || !index.open(QIODevice::WriteOnly) ||
        !serial.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the openssl files");
        return;
    }
    config.write(configuration);
    // The next serial number in hexadecimal, which `openssl ca` raises with each certificate:
    // 1000, then 1001.
    serial.write("1000\n");
    // Closing flushes the buffered text to disk before openssl, a separate process, reads it.
    config.close();
    index.close();
    serial.close();

    // `-nodes` leaves the key unencrypted, so no passphrase is asked for. If this fails, run() has
    // set m_error and the null m_authority makes isValid() false.
    if (!run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Orvane Test Authority", "-days", "2",
              "-extensions", "authority"}))
        return;
    m_authority = QSslCertificate(readFile(path(QStringLiteral("ca.pem"))), QSsl::Pem);
    if (m_authority.isNull())
        m_error = QStringLiteral("the authority's certificate does not load");
}

bool TestCertificates::run(const QStringList& arguments, const QString& subjectAltName) {
    QProcess openssl;
    // The configuration and the callers use bare file names such as ca.key, which resolve against
    // this folder.
    openssl.setWorkingDirectory(m_dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENSSL_CONF"), path(QStringLiteral("openssl.cnf")));
    // The configuration refers to $ENV::ORVANE_SAN, and openssl refuses to load it when the
    // variable is unset. So a value is given even to calls that do not use that section.
    environment.insert(QStringLiteral("ORVANE_SAN"),
                       subjectAltName.isEmpty() ? QStringLiteral("IP:127.0.0.1") : subjectAltName);
    openssl.setProcessEnvironment(environment);
    QStringList all = arguments;
    // `req` and `ca` both read the configuration named here.
    all.insert(1, QStringLiteral("-config"));
    all.insert(2, path(QStringLiteral("openssl.cnf")));
    openssl.start(QStringLiteral("openssl"), all);
    // Also covers an openssl that cannot be started, since waitForFinished() returns false then
    // too.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2%3")
                      .arg(arguments.join(u' '), openssl.errorString(),
                           QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

TestCertificates::Identity TestCertificates::make(Kind kind) {
    // A new number for each call, even a failed one, so server1.pem is not overwritten by the next
    // certificate, server2.pem.
    const QString name = QStringLiteral("server%1").arg(++m_serial);
    const QString key = name + QStringLiteral(".key");
    const QString certificate = name + QStringLiteral(".pem");
    const QString subjectAltName = kind == Kind::wrongHost ? QStringLiteral("DNS:attendance.example.org")
                                                           : QStringLiteral("IP:127.0.0.1");
    const QString subject = kind == Kind::wrongHost ? QStringLiteral("/CN=attendance.example.org")
                                                    : QStringLiteral("/CN=127.0.0.1");

    bool made = false;
    // Here the new key signs its own certificate, so the authority takes no part, and `-days`
    // counts from now.
    if (kind == Kind::selfSigned) {
        made = run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", key, "-out", certificate, "-subj", subject, "-days", "2", "-extensions",
                    "server"},
                   subjectAltName);
    } else {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // A day's margin on both sides of now. For expired, made at noon on 14 March, the range is
        // noon on the 11th to noon on the 13th; for notYetValid, the 15th to the 17th.
        QDateTime from = now.addDays(-1);
        QDateTime until = now.addDays(1);
        if (kind == Kind::expired) {
            from = now.addDays(-3);
            until = now.addDays(-1);
        } else if (kind == Kind::notYetValid) {
            from = now.addDays(1);
            until = now.addDays(3);
        }
        const QString request = name + QStringLiteral(".csr");
        // First a key and a request, then the authority's signature, skipped if the request
        // failed. The extensions are added at signing, so the second call needs the host name as
        // well. Several certificates may share one subject because the configuration sets
        // unique_subject to no.
        made = run({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", key, "-out", request, "-subj", subject},
                   subjectAltName) &&
               run({"ca", "-batch", "-notext", "-extensions", "server", "-startdate", asn1Time(from),
                    "-enddate", asn1Time(until), "-in", request, "-out", certificate},
                   subjectAltName);
    }
    if (!made)
        return Identity{QSslCertificate(), QSslKey()};
    // QSsl::Ec has to agree with the `-newkey ec` used above for the key to load.
    Identity identity{QSslCertificate(readFile(path(certificate)), QSsl::Pem),
                      QSslKey(readFile(path(key)), QSsl::Ec, QSsl::Pem)};
    if (identity.certificate.isNull() || identity.key.isNull())
        m_error = QStringLiteral("the server certificate or key does not load");
    return identity;
}

QSslConfiguration TestCertificates::serverConfiguration(const Identity& identity) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    // The server does not ask its clients for a certificate; the clients' own checking of the
    // server is unaffected.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// Replaces the process-wide default, which a socket copies when it is created. Call it before
// making the connections under test; it stays in force afterwards.
void TestCertificates::trustOnlyTheAuthority() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({m_authority});
    QSslConfiguration::setDefaultConfiguration(configuration);
}
