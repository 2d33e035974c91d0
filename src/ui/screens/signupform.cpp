#include "signupform.h"

#include "accountrules.h"

SignupForm::SignupForm(QObject* parent) : AccountForm(parent) {}

void SignupForm::setAuth(AuthStore* auth) {
    if (auth == m_auth)
        return;
    m_auth = auth;
    emit authChanged();
}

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
    if (loading() || !canSubmit() || !m_auth)
        co_return;
    QPointer<SignupForm> self(this);
    setError({});
    setLoading(true);
    std::exception_ptr failure;
    try {
        // The answer carries nothing the screen needs: success alone counts.
        co_await m_auth->signup(m_fullName, otpEmail(), m_phone, m_password, m_companyCode);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setError(failureMessage(failure));
    else
        setGoToOtp(true);
    setLoading(false);
}
