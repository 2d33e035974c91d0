#pragma once

#include "accountform.h"

#include <QCoro/QCoroTask>

// The sign-up screen's fields and its one request. After the server accepts the account the
// screen moves on to the code screen with the trimmed e-mail.
class SignupForm : public AuthForm {
    Q_OBJECT
    Q_PROPERTY(QString fullName READ fullName WRITE setFullName NOTIFY fullNameChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString companyCode READ companyCode WRITE setCompanyCode NOTIFY companyCodeChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool goToOtp READ goToOtp WRITE setGoToOtp NOTIFY goToOtpChanged)
    Q_PROPERTY(QString otpEmail READ otpEmail NOTIFY emailChanged)

public:
    explicit SignupForm(QObject* parent = nullptr);

    QString fullName() const { return m_fullName; }
    void setFullName(const QString& fullName);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString phone() const { return m_phone; }
    void setPhone(const QString& phone);
    QString companyCode() const { return m_companyCode; }
    void setCompanyCode(const QString& companyCode);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    // The code screen is shown on top while this is true; leaving it sets it back to false.
    bool goToOtp() const { return m_goToOtp; }
    void setGoToOtp(bool goToOtp);
    // The address the code screen receives.
    QString otpEmail() const;

    // Phone and company code are optional.
    bool canSubmit() const override;

    // Starts the sign-up and returns at once; the properties follow it.
    Q_INVOKABLE void submit();
    // The same, for callers that wait for its end.
    QCoro::Task<void> signUp();

signals:
    void fullNameChanged();
    void emailChanged();
    void phoneChanged();
    void companyCodeChanged();
    void passwordChanged();
    void goToOtpChanged();

private:
    QString m_fullName;
    QString m_email;
    QString m_phone;
    QString m_companyCode;
    QString m_password;
    bool m_goToOtp = false;
};
