#pragma once

#include "accountform.h"
#include "apiclient.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>

// The change-password sheet's fields and its one authorised request, sent straight through the
// shared client. The request belongs to no screen: if the sheet closes while it runs, it still
// completes, and its outcome is dropped.
class ChangePasswordForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(APIClient* api READ api WRITE setApi NOTIFY apiChanged)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)

public:
    // Both passwords exactly as typed.
    struct Body {
        QString currentPassword;
        QString newPassword;
        QJsonObject toJson() const;
    };

    explicit ChangePasswordForm(QObject* parent = nullptr);

    // The client the request goes through; the app-wide shared one unless set.
    APIClient* api() const;
    void setApi(APIClient* api);
    QString current() const { return m_current; }
    void setCurrent(const QString& current);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString& newPassword);
    // The password was changed; the sheet shows its alert.
    bool done() const { return m_done; }

    // Both fields hold something; a text of spaces counts.
    bool canSubmit() const override { return !m_current.isEmpty() && !m_newPassword.isEmpty(); }

    Q_INVOKABLE void submit();
    QCoro::Task<void> changePassword();

signals:
    void apiChanged();
    void currentChanged();
    void newPasswordChanged();
    void doneChanged();

private:
    QPointer<APIClient> m_api;
    QString m_current;
    QString m_newPassword;
    bool m_done = false;
};
