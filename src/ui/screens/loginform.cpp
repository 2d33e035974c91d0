/*
 * Holds the sign-in fields and runs the sign-in. submit() checks the state and starts signIn(),
 * which hands the login to runOperation. A failure reaches showFailure(), which also raises
 * needsVerification when the server's code says so; clearFeedback() lowers it again.
 */
#include "loginform.h"

#include "accountrules.h"
#include "authstore.h"
#include "errors.h"

#include <exception>

namespace {

// Signing in without a store fails at once, shown like any other failure.
class SignInUnavailable : public UserFacingError {
public:
    QString errorDescription() const override { return QStringLiteral("Sign-in is not available right now."); }
};

// Rethrowing is how the type behind an exception_ptr is found, so failure must hold an exception.
// Errors of other types, and API errors without a code, give false.
bool isUnverified(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.code && *error.code == QLatin1String("EMAIL_NOT_VERIFIED");
    } catch (...) {
    }
    return false;
}

} // namespace

LoginForm::LoginForm(QObject* parent) : AuthForm(parent) {}

void LoginForm::setEmail(const QString& email) {
    if (m_email == email)
        return;
    // The rule is compared before and after the change, so canSubmitChanged fires only when it
    // flips: with a password present, typing "a" into an empty e-mail notifies, going on to "ab"
    // does not.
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
    return accountrules::trimmedEmail(email);
}

void LoginForm::submit() {
    // The button is disabled in these states; a stray call from elsewhere does nothing.
    if (loading() || !canSubmit())
        return;
    signIn();
}

QCoro::Task<void> LoginForm::signIn() {
    const auto signedIn = co_await runOperation([this] {
        // Thrown inside the operation, so that it takes the same path as a failed login.
        if (!auth())
            throw SignInUnavailable();
        return auth()->login(trimmedEmail(m_email), m_password);
    });
    if (!signedIn)
        co_return;
    setLoading(false);
}

void LoginForm::clearFeedback() {
    AuthForm::clearFeedback();
    setNeedsVerification(false);
}

void LoginForm::showFailure(const std::exception_ptr& failure) {
    AuthForm::showFailure(failure);
    if (isUnverified(failure))
        setNeedsVerification(true);
}

void LoginForm::setNeedsVerification(bool needs) {
    if (m_needsVerification == needs)
        return;
    m_needsVerification = needs;
    emit needsVerificationChanged();
}
