#include "changepasswordform.h"

QJsonObject ChangePasswordForm::Body::toJson() const {
    return QJsonObject{{QStringLiteral("currentPassword"), currentPassword},
                       {QStringLiteral("newPassword"), newPassword}};
}

ChangePasswordForm::ChangePasswordForm(QObject* parent) : AccountForm(parent) {}

APIClient* ChangePasswordForm::api() const {
    return m_api ? m_api.data() : &APIClient::shared();
}

void ChangePasswordForm::setApi(APIClient* api) {
    if (api == m_api)
        return;
    m_api = api;
    emit apiChanged();
}

void ChangePasswordForm::setCurrent(const QString& current) {
    if (assign(m_current, current)) {
        emit currentChanged();
        emit canSubmitChanged();
    }
}

void ChangePasswordForm::setNewPassword(const QString& newPassword) {
    if (assign(m_newPassword, newPassword)) {
        emit newPasswordChanged();
        emit canSubmitChanged();
    }
}

void ChangePasswordForm::submit() {
    changePassword();
}

QCoro::Task<void> ChangePasswordForm::changePassword() {
    if (loading() || !canSubmit())
        co_return;
    QPointer<ChangePasswordForm> self(this);
    setError({});
    setLoading(true);
    // The frame, not the form, owns the request: closing the sheet does not cut it short, and the
    // guard below drops its outcome.
    const Body body{m_current, m_newPassword};
    std::exception_ptr failure;
    try {
        co_await api()->sendWithoutResult(QStringLiteral("auth/change-password"), QStringLiteral("POST"), {},
                                          body.toJson(), true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setError(failureMessage(failure));
    else if (!m_done) {
        m_done = true;
        emit doneChanged();
    }
    setLoading(false);
}
