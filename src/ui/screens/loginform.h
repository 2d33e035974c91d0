#pragma once

#include "accountform.h"

#include <QCoro/QCoroTask>
#include <QString>

// The sign-in screen's own state and its one operation. The screen binds its fields and
// button to this; a successful sign-in changes the session phase, which replaces the screen.
class LoginForm : public AuthForm {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool needsVerification READ needsVerification NOTIFY needsVerificationChanged)

public:
    explicit LoginForm(QObject* parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    bool needsVerification() const { return m_needsVerification; }
    // The button's enabling rule: both fields hold something (spaces count).
    bool canSubmit() const override { return !m_email.isEmpty() && !m_password.isEmpty(); }

    // Starts the sign-in and returns at once; the properties follow it.
    Q_INVOKABLE void submit();
    // The same, for callers that wait for its end.
    QCoro::Task<void> signIn();

    // The e-mail as it is sent: without leading and trailing space separators and tabs
    // (line breaks are kept).
    static QString trimmedEmail(const QString& email);

signals:
    void emailChanged();
    void passwordChanged();
    void needsVerificationChanged();

protected:
    // The verification link belongs to the last failure, and shows for an unverified e-mail.
    void clearFeedback() override;
    void showFailure(const std::exception_ptr& failure) override;

private:
    void setNeedsVerification(bool needs);

    QString m_email;
    QString m_password;
    bool m_needsVerification = false;
};
