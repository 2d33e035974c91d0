#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <optional>

// What every account form shares: the error line and the busy flag of its one request, and
// whether its main button may be pressed. A form's flow clears the error, sets loading, calls one
// operation, shows the failure's message and clears loading on every outcome.
class AccountForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    explicit AccountForm(QObject* parent = nullptr);

    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool loading() const { return m_loading; }
    // The main button's enabling rule (the loading flag is the button's own business).
    virtual bool canSubmit() const = 0;

    // The sentence shown for a failure: the server's message for an APIError, the error's own
    // description for the app's other errors.
    static QString failureMessage(const std::exception_ptr& failure);

signals:
    void errorChanged();
    void loadingChanged();
    void canSubmitChanged();

protected:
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
