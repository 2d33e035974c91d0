#include "forgotpasswordform.h"

#include "accountrules.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

ForgotPasswordForm::ForgotPasswordForm(QObject* parent) : ConfirmingForm(parent) {}

void ForgotPasswordForm::setPrefillEmail(const QString& prefillEmail) {
    if (assign(m_prefillEmail, prefillEmail))
        emit prefillEmailChanged();
}

void ForgotPasswordForm::setEmail(const QString& email) {
    if (assign(m_email, email)) {
        emit emailChanged();
        emit canSubmitChanged();
    }
}

void ForgotPasswordForm::setGoToReset(bool goToReset) {
    if (assign(m_goToReset, goToReset))
        emit goToResetChanged();
}

QString ForgotPasswordForm::resetEmail() const {
    return accountrules::trimmedEmail(m_email);
}

void ForgotPasswordForm::setPause(std::chrono::milliseconds pause) {
    if (assign(m_pause, pause))
        emit pauseChanged();
}

void ForgotPasswordForm::prefill() {
    if (m_email.isEmpty())
        setEmail(m_prefillEmail);
}

void ForgotPasswordForm::submit() {
    sendResetCode();
}

QCoro::Task<void> ForgotPasswordForm::sendResetCode() {
    if (loading() || !canSubmit() || !auth())
        co_return;
    const auto answer = co_await runOperation([this] { return auth()->forgotPassword(resetEmail()); });
    if (!answer)
        co_return;
    setInfo(answer->message.value_or(QStringLiteral("If that email is registered, a code was sent.")));

    QPointer<ForgotPasswordForm> self(this);
    // Still loading, so the button keeps its spinner while the confirmation is read. A precise
    // timer never fires early. It lives in this frame, so the pause ends even if the form goes.
    QTimer pause;
    pause.setSingleShot(true);
    pause.setTimerType(Qt::PreciseTimer);
    pause.start(m_pause);
    co_await pause;
    if (!self)
        co_return;
    setGoToReset(true);
    setLoading(false);
}
