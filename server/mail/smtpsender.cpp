/*
 * Sends one message per call with a fresh libcurl handle and sorts the outcome into sent, refused
 * or tryAgain. send() sets up the transfer, libcurl pulls the message through readMessage() and
 * asks progress() whether to stop, and the reply code then decides the result. A result starts as
 * tryAgain, so only a clear success or a permanent refusal of the mail itself changes it. The URL
 * check and the loopback test serve the settings; the loopback test also decides whether an
 * unencrypted connection is acceptable.
 */
#include "smtpsender.h"

#include <QHostAddress>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// The read position in a message that is borrowed, not copied: the bytes must stay alive until the
// transfer ends.
struct Upload {
    const QByteArray* data;
    qsizetype offset = 0;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const qsizetype room = qsizetype(size * count);
    // For 150 bytes and a buffer of 100, the calls return 100, 50 and then 0, which tells libcurl
    // that the message is complete.
    const qsizetype n = std::min(room, upload->data->size() - upload->offset);
    std::memcpy(buffer, upload->data->constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Any value but 0 makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which send() reports as
    // tryAgain.
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// A reply of the mail server, or curl's own words, on one line.
QString oneLine(const char* text) {
    // simplified() turns line breaks and runs of spaces into single spaces, so a reply of several
    // lines stays one log entry.
    QString line = QString::fromUtf8(text).simplified();
    return line;
}
} // namespace

bool SmtpSettings::isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The checks run in order and the first problem found is returned.
QString SmtpSettings::urlProblem(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("smtp") && scheme != QLatin1String("smtps")))
        return QStringLiteral("--smtp needs smtp://HOST[:PORT] (STARTTLS) or smtps://HOST[:PORT]");
    if (url.host().isEmpty())
        return QStringLiteral("--smtp needs a host name");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("--smtp must not carry a user or password: use --smtp-user and "
                              "ORVANE_SMTP_PASSWORD or --smtp-password-file");
    if (!(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return QStringLiteral("--smtp takes only a scheme, a host and a port");
    return {};
}

SmtpSender::Result SmtpSender::send(const QString& recipient, const QByteArray& message,
                                    const std::atomic<bool>& stop) {
    Result result;
    // The smart pointer frees the handle on every return path.
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.error = QStringLiteral("libcurl could not start a transfer");
        return result;
    }
    CURL* c = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QUrl url = m_settings.url;
    // libcurl takes the path of an SMTP address as the name to greet the server with, so even a
    // lone "/" is removed.
    url.setPath({});
    const QByteArray urlText = url.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray from = "<" + m_settings.from.toUtf8() + ">";
    const QByteArray to = "<" + recipient.toUtf8() + ">";
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray caFile = m_settings.caFile.toUtf8();
    // libcurl does not copy this list, unlike the string options, so it has to live until the
    // transfer is over.
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientList(recipients,
                                                                                    &curl_slist_free_all);
    Upload upload{&message};

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // smtp:// must turn to TLS with STARTTLS before anything is said, except on this machine.
    const bool implicitTls = url.scheme().toLower() == QLatin1String("smtps");
    if (!implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL,
                         long(SmtpSettings::isLoopbackHost(url.host()) ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // The first option checks the certificate's chain, the second that it was issued for the host
    // in the address.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // curl_easy_setopt is variadic and converts nothing, so each number must already have the type
    // libcurl reads: curl_off_t here, long for the limits and switches.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, m_settings.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, m_settings.timeoutMs);
    // Keeps libcurl from using signals for its timeouts, which would be process-wide while this
    // runs beside other threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Without this libcurl never calls progress(), and a stop would have to wait for the transfer
    // to end.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop);

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) {
        result.kind = Result::Kind::sent;
        return result;
    }
    // Stays 0 if the server never answered, so a failed connection falls through to the last
    // branch.
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    const QString detail = oneLine(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    // The order matters: sign-in and sender problems can also be 5xx replies, and have to be
    // caught before the general 5xx branch, which makes the worker give the mail up. A 550 for the
    // recipient ends there as refused; a 530 stays tryAgain.
    if (code == CURLE_LOGIN_DENIED) {
        result.signInFailed = true;
        result.error = QStringLiteral("the mail server refused the sign-in of %1 (%2); check --smtp-user and "
                                      "the password")
                           .arg(m_settings.user, detail);
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.error = QStringLiteral("stopped while sending");
    } else if (reply == 530 || reply == 534 || reply == 538) {
        // A sign-in wanted or a stronger one: a setting to put right, the same for every mail.
        result.error = QStringLiteral("the mail server wants a sign-in (%1); check --smtp-user").arg(detail);
    } else if (reply >= 500 && reply < 600 && detail.startsWith(QLatin1String("MAIL failed"))) {
        // The sender refused: a setting too, not a reason to drop this mail.
        result.error = QStringLiteral("the mail server refused the sender %1 (%2); check --smtp-from")
                           .arg(m_settings.from, detail);
    } else if (reply >= 500 && reply < 600) {
        // A permanent refusal of the recipient or of the message: sending it again would be
        // refused again.
        result.kind = Result::Kind::refused;
        result.error = QStringLiteral("the mail server refused the mail: %1").arg(detail);
    } else {
        // What is left may pass with time, such as a timeout, an unreachable host or a 4xx reply,
        // so the kind stays tryAgain.
        result.error = detail;
    }
    // Whatever curl or the mail server said, the password itself is never repeated.
    if (!m_settings.password.isEmpty())
        result.error.replace(m_settings.password, QStringLiteral("(password)"));
    return result;
}
