#pragma once

#include <QString>

// A mail to write to the outbox: what it says and to whom, and how long it is worth sending.
struct OutgoingMail {
    QString recipient;
    QString recipientName;
    QString subject;
    QString body; // lines separated by "\n"
    qint64 worthSendingMs = 0;
};

// The texts of the mails the server sends. Names come from accounts and organisations, so they
// are taken as plain text of one line here; the message composer keeps them out of the headers'
// structure. An empty organisation name is for an account without one.
namespace notices {
enum class CodePurpose { verifyEmail, resetPassword };
enum class AccountChange { approved, rejected, suspended };

OutgoingMail code(CodePurpose purpose, const QString& organisation, const QString& recipient,
                  const QString& name, const QString& code, qint64 validMs);
OutgoingMail accountChanged(AccountChange change, const QString& organisation, const QString& recipient,
                            const QString& name);
} // namespace notices
