/*
 * Holds the sign-up texts and sends them in one request. Setters signal only when assign reports a
 * change, and those of the required texts also renew canSubmit. A successful signUp raises
 * goToOtp, and the code screen then takes its address from otpEmail, the same trimmed form the
 * request carried.
 */
#include "signupform.h"

#include "accountrules.h"

SignupForm::SignupForm(QObject* parent) : AuthForm(parent) {}

// The enabling rule depends on the texts alone, so each text change notifies it too.
void SignupForm::setFullName(const QString& value) {
    if (assign(m_fullName, value)) {
        emit fullNameChanged();
        emit canSubmitChanged();
    }
}

void SignupForm::setEmail(const QString& value) {
    if (assign(m_email, value)) {
        emit emailChanged();
        emit canSubmitChanged();
    }
}

void SignupForm::setPhone(const QString& value) {
    // The phone is optional, so canSubmit is not notified.
    if (assign(m_phone, value))
        emit phoneChanged();
}

void SignupForm::setCompanyCode(const QString& value) {
    if (assign(m_companyCode, value))
        emit companyCodeChanged();
}

void SignupForm::setPassword(const QString& value) {
    if (assign(m_password, value)) {
        emit passwordChanged();
        emit canSubmitChanged();
    }
}

void SignupForm::setGoToOtp(bool goToOtp) {
    if (goToOtp == m_goToOtp)
        return;
    m_goToOtp = goToOtp;
    emit goToOtpChanged();
}

QString SignupForm::otpEmail() const {
    return accountrules::trimmedEmail(m_email);
}

bool SignupForm::canSubmit() const {
    return !m_fullName.isEmpty() && !m_email.isEmpty() && !m_password.isEmpty();
}

void SignupForm::submit() {
    signUp();
}

QCoro::Task<void> SignupForm::signUp() {
    // The loading check keeps a second tap from starting another request.
    if (loading() || !canSubmit() || !auth())
        co_return;
    // The answer carries nothing the screen needs: success alone counts.
    const auto accepted = co_await runOperation(
        [this] { return auth()->signup(m_fullName, otpEmail(), m_phone, m_password, m_companyCode); });
    if (!accepted)
        co_return;
    // Set before loading ends, so the form is not idle again before the move is announced.
    setGoToOtp(true);
    setLoading(false);
}
