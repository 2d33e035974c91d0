/*
 * Runs the code screen for two flows, verifying an e-mail and resetting a password. The purpose
 * selects the texts, the submit rule and the request that submitCode() sends. Beside that,
 * resendCode() asks for a new code and starts a countdown, which a one-second ticker lowers
 * through countdownStep().
 */
#include "otpform.h"

#include "accountrules.h"

OtpForm::OtpForm(QObject* parent) : ConfirmingForm(parent) {
    m_ticker.setInterval(tickInterval);
    connect(&m_ticker, &QTimer::timeout, this, &OtpForm::countdownStep);
    m_ticker.start();
}

void OtpForm::setEmail(const QString& email) {
    if (assign(m_email, email))
        emit emailChanged();
}

void OtpForm::setPurpose(Purpose purpose) {
    if (assign(m_purpose, purpose)) {
        emit purposeChanged();
        emit canSubmitChanged();
    }
}

void OtpForm::setCode(const QString& typed) {
    const bool changed = assign(m_code, accountrules::filterCode(typed));
    // With "12" kept, typing "12a" filters back to "12": nothing changed, yet the signal is needed
    // to make the field drop the "a".
    if (changed || typed != m_code)
        emit codeChanged();
    if (changed)
        emit canSubmitChanged();
}

void OtpForm::setNewPassword(const QString& newPassword) {
    if (assign(m_newPassword, newPassword)) {
        emit newPasswordChanged();
        emit canSubmitChanged();
    }
}

QString OtpForm::resendText() const {
    return accountrules::resendLabel(m_resendIn);
}

// The timer's own running state is the property's value, so there is no separate flag to keep in
// step.
void OtpForm::setAutoTick(bool on) {
    if (on == m_ticker.isActive())
        return;
    if (on)
        m_ticker.start();
    else
        m_ticker.stop();
    emit autoTickChanged();
}

QString OtpForm::title() const {
    return m_purpose == resetPassword ? QStringLiteral("Reset password") : QStringLiteral("Verify email");
}

QString OtpForm::subtitle() const {
    return m_purpose == resetPassword ? QStringLiteral("Reset your password")
                                      : QStringLiteral("Verify your email");
}

QString OtpForm::submitTitle() const {
    return m_purpose == resetPassword ? QStringLiteral("Reset password") : QStringLiteral("Verify");
}

QString OtpForm::doneMessage() const {
    return m_purpose == resetPassword
               ? QStringLiteral("Password updated. You can now sign in with your new password.")
               : QStringLiteral(
                     "Email verified. Your account is pending admin approval \u2014 you'll be able to "
                     "sign in once approved.");
}

bool OtpForm::canSubmit() const {
    // The filter lets through at most six characters, so passing this test means exactly six.
    if (accountrules::codeCharacters(m_code) < accountrules::codeLength)
        return false;
    return m_purpose != resetPassword || !m_newPassword.isEmpty();
}

void OtpForm::countdownStep() {
    // Stops at 0, so the ticker can keep running between countdowns without sending signals.
    if (m_resendIn >= 1)
        setResendIn(m_resendIn - 1);
}

void OtpForm::submit() {
    submitCode();
}

QCoro::Task<void> OtpForm::submitCode() {
    if (loading() || !canSubmit() || !auth())
        co_return;
    // Both returns must have the same type, because the lambda's return type is deduced from them.
    const auto accepted = co_await runOperation([this] {
        if (m_purpose == resetPassword)
            return auth()->resetPassword(m_email, m_code, m_newPassword);
        return auth()->verifyOtp(m_email, m_code);
    });
    if (!accepted)
        co_return;
    // Set before loading ends, so that the form is never seen idle with its success still
    // unreported.
    setDone(true);
    setLoading(false);
}

void OtpForm::resend() {
    resendCode();
}

QCoro::Task<void> OtpForm::resendCode() {
    if (!canResend() || !auth())
        co_return;
    // Busy::leave keeps the loading state out of this request, so there is no setLoading(false)
    // below; one would end the spinner of a submit running beside it.
    const auto answer = co_await runOperation([this] { return auth()->resendOtp(m_email); }, Busy::leave);
    if (!answer)
        co_return;
    setInfo(answer->message.value_or(QStringLiteral("A new code was sent.")));
    // The wait starts only after a successful answer; a failed request leaves the button
    // available.
    setResendIn(accountrules::resendWaitSeconds);
}

void OtpForm::setResendIn(int resendIn) {
    if (assign(m_resendIn, resendIn))
        emit resendInChanged();
}

void OtpForm::setDone(bool done) {
    if (assign(m_done, done))
        emit doneChanged();
}
