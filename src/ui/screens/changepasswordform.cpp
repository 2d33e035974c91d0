/*
 * Sends the password change and records its success. submit() starts changePassword(), which does
 * nothing while a request runs or a field is empty. The setters announce canSubmit beside their
 * own property, because it is derived from both fields.
 */
#include "changepasswordform.h"

QJsonObject ChangePasswordForm::Body::toJson() const {
    return QJsonObject{{QStringLiteral("currentPassword"), currentPassword},
                       {QStringLiteral("newPassword"), newPassword}};
}

ChangePasswordForm::ChangePasswordForm(QObject* parent) : AccountForm(parent) {}

// The QPointer turns null when a client that was set is destroyed, so later calls fall back to the
// shared one.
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
    // The request is not the form's: closing the sheet does not cut it short, and runOperation
    // drops its outcome.
    const auto accepted = co_await runOperation([this] {
        return api()->sendWithoutResult(QStringLiteral("auth/change-password"), QStringLiteral("POST"), {},
                                        Body{m_current, m_newPassword}.toJson(), APIClient::Auth::bearer);
    });
    if (!accepted)
        co_return;
    // runOperation leaves the form loading after a success, so done is announced first and the
    // loading state is ended here.
    if (assign(m_done, true))
        emit doneChanged();
    setLoading(false);
}
