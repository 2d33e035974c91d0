#pragma once

#include "accountform.h"

#include <QCoro/QCoroTask>

#include <chrono>

// The forgot-password screen's state: the e-mail (prefilled from the sign-in screen), the
// request for a reset code, and the short pause that lets the confirmation be read before the
// code screen opens.
class ForgotPasswordForm : public ConfirmingForm {
    Q_OBJECT
    Q_PROPERTY(QString prefillEmail READ prefillEmail WRITE setPrefillEmail NOTIFY prefillEmailChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool goToReset READ goToReset WRITE setGoToReset NOTIFY goToResetChanged)
    Q_PROPERTY(QString resetEmail READ resetEmail NOTIFY emailChanged)
    Q_PROPERTY(int pauseMs READ pauseMs WRITE setPauseMs NOTIFY pauseChanged)

public:
    static constexpr std::chrono::milliseconds standardPause{600};

    explicit ForgotPasswordForm(QObject* parent = nullptr);

    // The sign-in screen's e-mail text, untrimmed.
    QString prefillEmail() const { return m_prefillEmail; }
    void setPrefillEmail(const QString& prefillEmail);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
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
    void prefillEmailChanged();
    void emailChanged();
    void goToResetChanged();
    void pauseChanged();

private:
    QString m_prefillEmail;
    QString m_email;
    bool m_goToReset = false;
    std::chrono::milliseconds m_pause = standardPause;
};
