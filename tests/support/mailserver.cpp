/*
 * Runs a Python mail server script as a child process and reads back what it received. The
 * constructor writes the certificate, key and authority files into a temporary folder, start()
 * launches the script and learns its port from standard output, and messages() and authAttempts()
 * read the mail folder afresh on each call. A constructor failure is kept and reported by start().
 * The port survives stop(), which is what lets a later start() ask for the same one.
 */
#include "mailserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {
bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The constructor creates this folder by its literal name, so the two must change together.
QString mailFolder(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("mail"));
}
} // namespace

namespace {
// One authority and one certificate for every mail server of the test process: making them
// costs more than a whole mail test.
struct Credentials {
    QByteArray authority;
    QByteArray certificate;
    QByteArray key;
    // Empty on success; when set, the three PEM fields are empty.
    QString error;
};

// The static is built once, on first use, and a failure is kept too: every later MailServer in the
// process then reports the same error.
const Credentials& sharedCredentials() {
    static const Credentials made = [] {
        Credentials c;
        TestCertificates certificates;
        if (!certificates.isValid()) {
            c.error = QStringLiteral("cannot make the test authority: ") + certificates.error();
            return c;
        }
        const TestCertificates::Identity identity = certificates.make(TestCertificates::Kind::good);
        if (identity.certificate.isNull()) {
            c.error = QStringLiteral("cannot make the mail server's certificate: ") + certificates.error();
            return c;
        }
        c.authority = certificates.authority().toPem();
        c.certificate = identity.certificate.toPem();
        c.key = identity.key.toPem();
        return c;
    }();
    return made;
}
} // namespace

MailServer::MailServer(QString user, QString password, Tls tls, QString host)
    : m_user(std::move(user)), m_password(std::move(password)), m_tls(tls), m_host(std::move(host)) {
    const Credentials& credentials = sharedCredentials();
    m_setupError = credentials.error;
    if (!m_setupError.isEmpty())
        return;
    // Evaluation stops at the first failure, so one message stands for all four steps.
    if (!m_dir.isValid() ||
        !writeFile(m_dir.filePath(QStringLiteral("server.pem")), credentials.certificate) ||
        !writeFile(m_dir.filePath(QStringLiteral("server.key")), credentials.key) ||
        !writeFile(caFile(), credentials.authority) || !QDir(m_dir.path()).mkpath(QStringLiteral("mail")))
        m_setupError = QStringLiteral("cannot write the mail server's files");
}

// The child has to end before m_dir removes the folder it works in.
MailServer::~MailServer() {
    stop();
}

// The counter gives each call its own file, password1, then password2, so a path handed out
// earlier keeps its content.
QString MailServer::passwordFile(const QString& password) {
    const QString path = m_dir.filePath(QStringLiteral("password%1").arg(++m_files));
    writeFile(path, password.toUtf8() + '\n');
    return path;
}

bool MailServer::start(int timeoutMs) {
    // Also clears the error of an earlier failed start, while a setup failure comes back on every
    // attempt.
    m_error = m_setupError;
    if (!m_error.isEmpty())
        return false;
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Runs in the child between fork and exec; the request survives the exec, so the script gets
    // SIGTERM if the test process dies without calling stop().
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Debian packages aiosmtpd for the system's Python only.
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(ORVANE_MAIL_SERVER_SCRIPT), QStringLiteral("--port"),
                      QString::number(m_port), QStringLiteral("--dir"), mailFolder(m_dir),
                      QStringLiteral("--cert"), m_dir.filePath(QStringLiteral("server.pem")),
                      QStringLiteral("--key"), m_dir.filePath(QStringLiteral("server.key")),
                      QStringLiteral("--user"), m_user, QStringLiteral("--password"), m_password,
                      QStringLiteral("--host"), m_host, QStringLiteral("--tls"),
                      m_tls == Tls::implicit ? QStringLiteral("implicit")
                      : m_tls == Tls::none   ? QStringLiteral("none")
                                             : QStringLiteral("starttls")});
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    while (!deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
        // Waits in slices of at most 200 ms so that the deadline and the process state are checked
        // again even when nothing is printed.
        m_process->waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        output += m_process->readAllStandardOutput();
        // The newline is required because the line may arrive in pieces: "ready 401" could be the
        // start of "ready 40125". For "ready 40125\n", at is 0 and the newline is at 11, so 11 - 0
        // - 6 = 5 characters are taken from position 6.
        if (const qsizetype at = output.indexOf("ready "); at >= 0 && output.indexOf('\n', at) > at) {
            m_port = quint16(output.mid(at + 6, output.indexOf('\n', at) - at - 6).trimmed().toUInt());
            return true;
        }
    }
    m_error = QStringLiteral("the mail server did not start: ") +
              QString::fromUtf8(m_process->readAllStandardError()).trimmed();
    // Destroying the QProcess kills a child that is still running after the timeout.
    m_process.reset();
    return false;
}

// Leaves m_port as it is, so the next start() passes it as --port; before the first start it is 0.
void MailServer::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

// The order is that of the file names. A .json file that cannot be opened is skipped.
QList<QJsonObject> MailServer::messages() const {
    QList<QJsonObject> found;
    QDir folder(mailFolder(m_dir));
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonObject message = QJsonDocument::fromJson(file.readAll()).object();
        // "x.json" loses its 5-character suffix and becomes "x.eml"; without that file the message
        // has no "raw" entry. Latin-1 maps each byte to one character, so toLatin1() gives the
        // exact bytes back.
        QFile raw(folder.filePath(name.chopped(5) + QStringLiteral(".eml")));
        if (raw.open(QIODevice::ReadOnly))
            message.insert(QStringLiteral("raw"), QString::fromLatin1(raw.readAll()));
        found << message;
    }
    return found;
}

// Each check rereads the folder, and qWaitFor() keeps the test's event loop running between
// checks.
bool MailServer::waitForMessages(int count, int timeoutMs) const {
    return QTest::qWaitFor([&] { return messages().size() >= count; }, timeoutMs);
}

// No log file gives an empty list, the same as no attempts.
QStringList MailServer::authAttempts() const {
    QFile file(QDir(mailFolder(m_dir)).filePath(QStringLiteral("auth.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
