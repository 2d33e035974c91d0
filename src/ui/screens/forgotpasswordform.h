#pragma once

#include "accountform.h"
#include "authstore.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>

// The forgot-password screen's state: the e-mail (prefilled from the sign-in screen), the
// request for a reset code, and the short pause that lets the confirmation be read before the
// code screen opens.
class ForgotPasswordForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(AuthStore* auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString prefillEmail READ prefillEmail WRITE setPrefillEmail NOTIFY prefillEmailChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString info READ info NOTIFY infoChanged)
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY infoChanged)
    Q_PROPERTY(bool goToReset READ goToReset WRITE setGoToReset NOTIFY goToResetChanged)
    Q_PROPERTY(QString resetEmail READ resetEmail NOTIFY emailChanged)
    Q_PROPERTY(int pauseMs READ pauseMs WRITE setPauseMs NOTIFY pauseChanged)

public:
    static constexpr std::chrono::milliseconds standardPause{600};

    explicit ForgotPasswordForm(QObject* parent = nullptr);

    AuthStore* auth() const { return m_auth; }
    void setAuth(AuthStore* auth);
    // The sign-in screen's e-mail text, untrimmed.
    QString prefillEmail() const { return m_prefillEmail; }
    void setPrefillEmail(const QString& prefillEmail);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString info() const { return m_info.value_or(QString()); }
    bool hasInfo() const { return m_info.has_value(); }
    // The code screen is shown on top while this is true; closing it sets it back to false.
    bool goToReset() const { return m_goToReset; }
    void setGoToReset(bool goToReset);
    // The address the code screen receives.
    QString resetEmail() const;
    // The pause between the confirmation and the code screen.
    std::chrono::milliseconds pause() const { return m_pause; }
    void setPause(std::chrono::milliseconds pause);
    int pauseMs() const { return int(m_pause.count()); }
    void setPauseMs(int ms) { setPause(std::chrono::milliseconds(ms)); }

    bool canSubmit() const override { return !m_email.isEmpty(); }

    // Each time the screen comes into view: an empty field takes the sign-in screen's text, a
    // filled one is left as the user made it.
    Q_INVOKABLE void prefill();

    Q_INVOKABLE void submit();
    QCoro::Task<void> sendResetCode();

signals:
    void authChanged();
    void prefillEmailChanged();
    void emailChanged();
    void infoChanged();
    void goToResetChanged();
    void pauseChanged();

private:
    void setInfo(std::optional<QString> info);

    QPointer<AuthStore> m_auth;
    QString m_prefillEmail;
    QString m_email;
    std::optional<QString> m_info;
    bool m_goToReset = false;
    std::chrono::milliseconds m_pause = standardPause;
};
