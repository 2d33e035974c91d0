#include "otpform.h"

#include "accountrules.h"

OtpForm::OtpForm(QObject* parent) : AccountForm(parent) {
    m_ticker.setInterval(tickInterval);
    connect(&m_ticker, &QTimer::timeout, this, &OtpForm::countdownStep);
    m_ticker.start();
}

void OtpForm::setAuth(AuthStore* auth) {
    if (auth == m_auth)
        return;
    m_auth = auth;
    emit authChanged();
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
    if (m_code.size() < accountrules::codeLength)
        return false;
    return m_purpose != resetPassword || !m_newPassword.isEmpty();
}

void OtpForm::countdownStep() {
    if (m_resendIn >= 1)
        setResendIn(m_resendIn - 1);
}

void OtpForm::submit() {
    submitCode();
}

QCoro::Task<void> OtpForm::submitCode() {
    if (loading() || !canSubmit() || !m_auth)
        co_return;
    QPointer<OtpForm> self(this);
    setError({});
    setInfo({});
    setLoading(true);
    std::exception_ptr failure;
    try {
        if (m_purpose == resetPassword)
            co_await m_auth->resetPassword(m_email, m_code, m_newPassword);
        else
            co_await m_auth->verifyOtp(m_email, m_code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setError(failureMessage(failure));
    else
        setDone(true);
    setLoading(false);
}

void OtpForm::resend() {
    resendCode();
}

QCoro::Task<void> OtpForm::resendCode() {
    if (!canResend() || !m_auth)
        co_return;
    QPointer<OtpForm> self(this);
    setError({});
    setInfo({});
    std::optional<QString> message;
    std::exception_ptr failure;
    try {
        const MessageResponse answer = co_await m_auth->resendOtp(m_email);
        message = answer.message.value_or(QStringLiteral("A new code was sent."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setError(failureMessage(failure));
        co_return;
    }
    setInfo(message);
    setResendIn(accountrules::resendWaitSeconds);
}

void OtpForm::setInfo(std::optional<QString> info) {
    if (info == m_info)
        return;
    m_info = std::move(info);
    emit infoChanged();
}

void OtpForm::setResendIn(int resendIn) {
    if (assign(m_resendIn, resendIn))
        emit resendInChanged();
}

void OtpForm::setDone(bool done) {
    if (assign(m_done, done))
        emit doneChanged();
}
