#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include "authstore.h"

// The sign-in screen's own state and its one operation. The screen binds its fields and
// button to this; a successful sign-in changes the session phase, which replaces the screen.
class LoginForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(AuthStore* auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool needsVerification READ needsVerification NOTIFY needsVerificationChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    explicit LoginForm(QObject* parent = nullptr);

    AuthStore* auth() const { return m_auth; }
    void setAuth(AuthStore* auth);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool loading() const { return m_loading; }
    bool needsVerification() const { return m_needsVerification; }
    // The button's enabling rule: both fields hold something (spaces count).
    bool canSubmit() const { return !m_email.isEmpty() && !m_password.isEmpty(); }

    // Starts the sign-in and returns at once; the properties follow it.
    Q_INVOKABLE void submit();
    // The same, for callers that wait for its end.
    QCoro::Task<void> signIn();

    // The e-mail as it is sent: without leading and trailing space separators and tabs
    // (line breaks are kept).
    static QString trimmedEmail(const QString& email);

signals:
    void authChanged();
    void emailChanged();
    void passwordChanged();
    void errorChanged();
    void loadingChanged();
    void needsVerificationChanged();
    void canSubmitChanged();

private:
    void setError(std::optional<QString> error);
    void setLoading(bool loading);
    void setNeedsVerification(bool needs);

    QPointer<AuthStore> m_auth;
    QString m_email;
    QString m_password;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_needsVerification = false;
};
