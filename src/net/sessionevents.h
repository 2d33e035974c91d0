#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

// Announces an expired session: the moment the server last refused a token refresh. One
// app-wide instance, on the UI thread. Every assignment notifies, even of an equal value, so a
// second refused refresh is observed again.
class SessionEvents : public QObject {
    Q_OBJECT
    // Invalid when absent.
    Q_PROPERTY(QDateTime expiredAt READ expiredAtValue NOTIFY expiredAtChanged)

public:
    static SessionEvents& shared();

    std::optional<QDateTime> expiredAt() const { return m_expiredAt; }
    QDateTime expiredAtValue() const { return m_expiredAt.value_or(QDateTime()); }
    void setExpiredAt(std::optional<QDateTime> value);

signals:
    void expiredAtChanged();

private:
    explicit SessionEvents(QObject* parent = nullptr);

    std::optional<QDateTime> m_expiredAt;
};
