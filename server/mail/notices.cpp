/*
 * Builds the subject and the plain text of the mails about codes and account changes. Both
 * builders fold the organisation's name to one line, fill an OutgoingMail and set how long it is
 * worth sending; they send and store nothing themselves. The result fits outbox::enqueue, which
 * turns that span into an expiry time.
 */
#include "notices.h"

#include "mailmessage.h"

namespace {
// Notices of a status change are still news a few days later; after that, not worth sending.
constexpr qint64 noticeWorthSendingMs = 3LL * 24 * 60 * 60 * 1000;

// An account without an organisation hears from the product itself.
QString organisationName(const QString& name) {
    const QString line = mailtext::singleLine(name);
    // The test is on the folded text, so a name of nothing but blanks counts as no name.
    return line.isEmpty() ? QStringLiteral("Orvane") : line;
}

QString greeting(const QString& name) {
    // Folding keeps line breaks in a name from adding lines to the body.
    const QString line = mailtext::singleLine(name);
    return line.isEmpty() ? QStringLiteral("Hello,") : QStringLiteral("Hello %1,").arg(line);
}
} // namespace

namespace notices {
OutgoingMail code(CodePurpose purpose, const QString& organisation, const QString& recipient,
                  const QString& name, const QString& code, qint64 validMs) {
    const QString org = organisationName(organisation);
    // Whole minutes, rounded down, so the text never promises more time than the code has: 600,000
    // ms reads as 10, and 630,000 ms does too.
    const qint64 minutes = validMs / 60'000;
    const bool verify = purpose == CodePurpose::verifyEmail;
    OutgoingMail mail;
    mail.recipient = recipient;
    // The name is stored as given. greeting folds its own copy for the body, and mailtext::mailbox
    // folds the name when it makes a header of it.
    mail.recipientName = name;
    mail.subject = verify ? QStringLiteral("%1: your verification code").arg(org)
                          : QStringLiteral("%1: your password reset code").arg(org);
    const QString asked =
        (verify ? QStringLiteral("to verify this e-mail address for your %1 attendance account")
                : QStringLiteral("to reset the password of your %1 attendance account"))
            .arg(org);
    // The code belongs in the body only: the outbox empties the body once a mail is sent or given
    // up, but keeps the subject. Each arg call fills a fixed template with a single value, so a
    // "%1" inside an organisation's name stays plain text.
    mail.body =
        greeting(name) + u'\n' + u'\n' + QStringLiteral("Your code %1 is:").arg(asked) + u'\n' + u'\n' +
        QStringLiteral("    ") + code + u'\n' + u'\n' +
        QStringLiteral("It is valid for %1 minutes and can be used once. A newer code replaces it.")
            .arg(minutes) +
        u'\n' + u'\n' +
        QStringLiteral("If you did not ask for this code, you can ignore this message: nothing changes "
                       "without the code. Never tell the code to anyone, %1's administrators "
                       "included.")
            .arg(org) +
        u'\n' + u'\n' + QStringLiteral("%1 attendance").arg(org) + u'\n';
    // The mail expires together with its code, so a delayed one is not sent once the code is
    // useless.
    mail.worthSendingMs = validMs;
    return mail;
}

OutgoingMail accountChanged(AccountChange change, const QString& organisation, const QString& recipient,
                            const QString& name) {
    const QString org = organisationName(organisation);
    OutgoingMail mail;
    mail.recipient = recipient;
    mail.recipientName = name;
    QString what;
    // There is no default case: a new AccountChange value needs its own case here, or its mail
    // would have an empty subject and no news in the body.
    switch (change) {
    case AccountChange::approved:
        mail.subject = QStringLiteral("%1: your account is approved").arg(org);
        what = QStringLiteral("An administrator of %1 has approved your attendance account. You can sign in "
                              "with your e-mail address and password now.")
                   .arg(org);
        break;
    case AccountChange::rejected:
        mail.subject = QStringLiteral("%1: your account request was rejected").arg(org);
        what = QStringLiteral("An administrator of %1 has rejected your request for an attendance account. "
                              "If you think this is a mistake, contact your administrator.")
                   .arg(org);
        break;
    case AccountChange::suspended:
        mail.subject = QStringLiteral("%1: your account is suspended").arg(org);
        what = QStringLiteral("An administrator of %1 has suspended your attendance account, and you have "
                              "been signed out. Contact your administrator to find out more.")
                   .arg(org);
        break;
    }
    mail.body =
        greeting(name) + u'\n' + u'\n' + what + u'\n' + u'\n' +
        QStringLiteral("If you never asked for an account at %1, you can ignore this message.").arg(org) +
        u'\n' + u'\n' + QStringLiteral("%1 attendance").arg(org) + u'\n';
    // Unlike a code, a status change has no end of its own, so the three fixed cases share one
    // span, 259,200,000 ms.
    mail.worthSendingMs = noticeWorthSendingMs;
    return mail;
}
} // namespace notices
