/*
 * Holds the feedback state that account forms share: error, busy flag and, for confirming forms,
 * an info line. Each setter signals only on a real change, so bindings are not re-evaluated for
 * nothing. runOperation() drives them through the virtual clearFeedback() and showFailure(), which
 * lets a subclass extend either step.
 */
#include "accountform.h"

#include "errors.h"

AccountForm::AccountForm(QObject* parent) : QObject(parent) {}

QString AccountForm::failureMessage(const std::exception_ptr& failure) {
    try {
        // Rethrown to recover its type, so `failure` must hold an exception. The handlers are
        // tried in order, and the general ones have to stay last.
        std::rethrow_exception(failure);
    } catch (const APIError& e) {
        return e.shownMessage();
    } catch (const UserFacingError& e) {
        return e.errorDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong. Please try again.");
}

void AccountForm::clearFeedback() {
    setError(std::nullopt);
}

void AccountForm::showFailure(const std::exception_ptr& failure) {
    setError(failureMessage(failure));
}

void AccountForm::setError(std::optional<QString> error) {
    // No error and an empty message are different values, so going from one to the other does
    // signal.
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void AccountForm::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

AuthForm::AuthForm(QObject* parent) : AccountForm(parent) {}

void AuthForm::setAuth(AuthStore* auth) {
    if (auth == m_auth)
        return;
    // Held through a QPointer: the form does not own the store, and the pointer becomes null if
    // the store is destroyed.
    m_auth = auth;
    emit authChanged();
}

ConfirmingForm::ConfirmingForm(QObject* parent) : AuthForm(parent) {}

void ConfirmingForm::clearFeedback() {
    // The base call clears the error; leaving it out would keep the old error on screen during a
    // new request.
    AuthForm::clearFeedback();
    setInfo(std::nullopt);
}

void ConfirmingForm::setInfo(std::optional<QString> info) {
    if (info == m_info)
        return;
    m_info = std::move(info);
    emit infoChanged();
}
