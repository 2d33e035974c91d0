#include "loginform.h"

#include "authstore.h"
#include "errors.h"

#include <exception>

namespace {

bool isTrimmed(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

LoginForm::LoginForm(QObject* parent) : QObject(parent) {}

void LoginForm::setAuth(AuthStore* auth) {
    if (m_auth == auth)
        return;
    m_auth = auth;
    emit authChanged();
}

void LoginForm::setEmail(const QString& email) {
    if (m_email == email)
        return;
    const bool could = canSubmit();
    m_email = email;
    emit emailChanged();
    if (could != canSubmit())
        emit canSubmitChanged();
}

void LoginForm::setPassword(const QString& password) {
    if (m_password == password)
        return;
    const bool could = canSubmit();
    m_password = password;
    emit passwordChanged();
    if (could != canSubmit())
        emit canSubmitChanged();
}

QString LoginForm::trimmedEmail(const QString& email) {
    qsizetype begin = 0;
    qsizetype end = email.size();
    while (begin < end && isTrimmed(email[begin]))
        ++begin;
    while (end > begin && isTrimmed(email[end - 1]))
        --end;
    return email.mid(begin, end - begin);
}

void LoginForm::submit() {
    // The button is disabled in these states; a stray call from elsewhere does nothing.
    if (m_loading || !canSubmit())
        return;
    signIn();
}

QCoro::Task<void> LoginForm::signIn() {
    QPointer<LoginForm> self(this);
    setError(std::nullopt);
    setNeedsVerification(false);
    setLoading(true);
    if (!m_auth) {
        setError(QStringLiteral("Sign-in is not available right now."));
        setLoading(false);
        co_return;
    }
    std::optional<QString> failure;
    bool unverified = false;
    try {
        co_await m_auth->login(trimmedEmail(m_email), m_password);
    } catch (const APIError& error) {
        failure = error.message;
        unverified = error.code && *error.code == QLatin1String("EMAIL_NOT_VERIFIED");
    } catch (const UserFacingError& error) {
        failure = error.errorDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Something went wrong. Please try again.");
    }
    if (!self)
        co_return;
    if (failure) {
        setError(failure);
        if (unverified)
            setNeedsVerification(true);
    }
    setLoading(false);
}

void LoginForm::setError(std::optional<QString> error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void LoginForm::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void LoginForm::setNeedsVerification(bool needs) {
    if (m_needsVerification == needs)
        return;
    m_needsVerification = needs;
    emit needsVerificationChanged();
}
