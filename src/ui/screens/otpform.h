#pragma once

#include "accountform.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>

// The code screen's state: the six-digit code (filtered on every change), the new password of
// a reset, the resend countdown and the flow chosen by the caller's purpose.
class OtpForm : public ConfirmingForm {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(Purpose purpose READ purpose WRITE setPurpose NOTIFY purposeChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(int resendIn READ resendIn NOTIFY resendInChanged)
    Q_PROPERTY(bool canResend READ canResend NOTIFY resendInChanged)
    Q_PROPERTY(QString resendText READ resendText NOTIFY resendInChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)
    Q_PROPERTY(bool autoTick READ autoTick WRITE setAutoTick NOTIFY autoTickChanged)
    // Whether the flow is a password reset (its screen asks for the new password too).
    Q_PROPERTY(bool resetting READ resetting NOTIFY purposeChanged)
    Q_PROPERTY(QString title READ title NOTIFY purposeChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY purposeChanged)
    Q_PROPERTY(QString submitTitle READ submitTitle NOTIFY purposeChanged)
    Q_PROPERTY(QString doneMessage READ doneMessage NOTIFY purposeChanged)

public:
    // Which flow the screen serves; QML names the cases OtpPurpose.verifyEmail and
    // OtpPurpose.resetPassword (the numbers 0 and 1).
    enum Purpose { verifyEmail = 0, resetPassword = 1 };
    Q_ENUM(Purpose)

    static constexpr std::chrono::milliseconds tickInterval{1000};

    explicit OtpForm(QObject* parent = nullptr);

    // The address as the caller handed it over; shown and sent unchanged.
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    Purpose purpose() const { return m_purpose; }
    bool resetting() const { return m_purpose == resetPassword; }
    void setPurpose(Purpose purpose);
    QString code() const { return m_code; }
    // Keeps only what the code filter lets through; always notifies when the typed text differs
    // from what is kept, so that a field bound to `code` drops the rejected characters.
    void setCode(const QString& typed);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString& newPassword);
    int resendIn() const { return m_resendIn; }
    bool canResend() const { return m_resendIn <= 0; }
    QString resendText() const;
    bool done() const { return m_done; }
    // The built-in one-second tick; tests switch it off and drive countdownStep() themselves.
    bool autoTick() const { return m_ticker.isActive(); }
    void setAutoTick(bool on);

    QString title() const;
    QString subtitle() const;
    QString submitTitle() const;
    QString doneMessage() const;

    bool canSubmit() const override;

    // One tick of the resend countdown.
    Q_INVOKABLE void countdownStep();

    Q_INVOKABLE void submit();
    // Verifies the address or sets the new password, by purpose.
    QCoro::Task<void> submitCode();
    // Asks for a new code. Has no busy flag of its own: it may run beside a submit.
    Q_INVOKABLE void resend();
    QCoro::Task<void> resendCode();

signals:
    void emailChanged();
    void purposeChanged();
    void codeChanged();
    void newPasswordChanged();
    void resendInChanged();
    void doneChanged();
    void autoTickChanged();

private:
    void setResendIn(int resendIn);
    void setDone(bool done);

    QString m_email;
    Purpose m_purpose = verifyEmail;
    QString m_code;
    QString m_newPassword;
    int m_resendIn = 0;
    bool m_done = false;
    QTimer m_ticker;
};
