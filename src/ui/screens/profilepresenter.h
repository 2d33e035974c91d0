#pragma once

#include "authstore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

// What the profile screen shows of the signed-in user, and its two calls into the session: the
// refresh on every appearance and the confirmed sign-out. The texts follow the store's `user`.
class ProfilePresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(AuthStore* auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY userChanged)
    Q_PROPERTY(QString name READ name NOTIFY userChanged)
    Q_PROPERTY(QString email READ email NOTIFY userChanged)
    Q_PROPERTY(QString status READ status NOTIFY userChanged)
    Q_PROPERTY(QString roleText READ roleText NOTIFY userChanged)
    Q_PROPERTY(QString phoneText READ phoneText NOTIFY userChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY userChanged)

public:
    explicit ProfilePresenter(QObject* parent = nullptr);

    AuthStore* auth() const { return m_auth; }
    void setAuth(AuthStore* auth);

    bool hasUser() const;
    QString initials() const;
    // The name, or "—" without a user.
    QString name() const;
    // The e-mail, or an empty line without a user.
    QString email() const;
    // The status code for the badge (shown only with a user).
    QString status() const;
    // The three facts, each "—" without a user; the phone also when the user has none.
    QString roleText() const;
    QString phoneText() const;
    QString statusText() const;

    // Reloads the user; the store keeps the old record when that fails.
    Q_INVOKABLE void refresh();
    QCoro::Task<void> refreshUser();
    // The confirmed sign-out.
    Q_INVOKABLE void signOut();

signals:
    void authChanged();
    void userChanged();

private:
    const AuthUser* user() const;

    QPointer<AuthStore> m_auth;
    QMetaObject::Connection m_userConnection;
};
