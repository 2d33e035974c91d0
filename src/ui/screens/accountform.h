#pragma once

#include "authstore.h"
#include "displaytext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

// What every account form shares: the error line and the busy flag of its one request, and
// whether its main button may be pressed. A form's flow clears the error, sets loading, calls one
// operation, shows the failure's message and clears loading on every outcome: runOperation().
class AccountForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    explicit AccountForm(QObject* parent = nullptr);

    // As shown: the server's words, cut to a length that lays out fast.
    QString error() const { return displayText(m_error.value_or(QString())); }
    bool hasError() const { return m_error.has_value(); }
    bool loading() const { return m_loading; }
    // The main button's enabling rule (the loading flag is the button's own business).
    virtual bool canSubmit() const = 0;

    // The sentence shown for a failure: the server's words for an APIError (shownMessage), the error's own
    // description for the app's other errors.
    static QString failureMessage(const std::exception_ptr& failure);

signals:
    void errorChanged();
    void loadingChanged();
    void canSubmitChanged();

protected:
    // A side request (a resend beside the main one) leaves the busy flag alone.
    enum class Busy { show, leave };

    // What a request yields: its answer, or std::monostate for a request that answers nothing.
    template <class T> using Answer = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // A form's request: clears what the last one left (clearFeedback), sets loading, awaits the
    // task `start` begins and, on failure, shows it (showFailure) and clears loading. `start` is
    // called only once loading is set, so it reads the fields as they are then; what it throws is
    // the request's failure. A success comes back with loading still set, for the form to record
    // it before clearing loading. A failure, or a form gone meanwhile, comes back empty: the
    // caller returns at once.
    template <class Start, class T = typename std::invoke_result_t<Start&>::value_type>
    QCoro::Task<std::optional<Answer<T>>> runOperation(Start start, Busy busy = Busy::show);

    // A new request first clears the error; forms that show more beside it clear that too.
    virtual void clearFeedback();
    // A failure is shown as its message; a form may show more for some failures.
    virtual void showFailure(const std::exception_ptr& failure);

    void setError(std::optional<QString> error);
    void setLoading(bool loading);
    // Stores a field's new value; true when it changed.
    template <class T> static bool assign(T& field, const T& value) {
        if (field == value)
            return false;
        field = value;
        return true;
    }

private:
    std::optional<QString> m_error;
    bool m_loading = false;
};

template <class Start, class T>
QCoro::Task<std::optional<AccountForm::Answer<T>>> AccountForm::runOperation(Start start, Busy busy) {
    // The frame outlives the form if it goes while the request runs; then nothing is touched.
    QPointer<AccountForm> self(this);
    clearFeedback();
    if (busy == Busy::show)
        setLoading(true);
    std::optional<Answer<T>> answer;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await start();
            answer.emplace();
        } else {
            answer = co_await start();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        showFailure(failure);
        if (busy == Busy::show)
            setLoading(false);
    }
    co_return answer;
}

// A form whose request goes through the session store.
class AuthForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(AuthStore* auth READ auth WRITE setAuth NOTIFY authChanged)

public:
    explicit AuthForm(QObject* parent = nullptr);

    AuthStore* auth() const { return m_auth; }
    void setAuth(AuthStore* auth);

signals:
    void authChanged();

private:
    QPointer<AuthStore> m_auth;
};

// A form that also confirms on a line of its own; a new request clears it with the error.
class ConfirmingForm : public AuthForm {
    Q_OBJECT
    Q_PROPERTY(QString info READ info NOTIFY infoChanged)
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY infoChanged)

public:
    explicit ConfirmingForm(QObject* parent = nullptr);

    QString info() const { return displayText(m_info.value_or(QString())); }
    bool hasInfo() const { return m_info.has_value(); }

signals:
    void infoChanged();

protected:
    void clearFeedback() override;
    void setInfo(std::optional<QString> info);

private:
    std::optional<QString> m_info;
};
