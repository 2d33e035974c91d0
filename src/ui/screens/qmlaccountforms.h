#pragma once

// QML names for the account screens' form objects; the forms themselves know nothing of QML.

#include "accountform.h"
#include "changepasswordform.h"
#include "forgotpasswordform.h"
#include "otpform.h"
#include "profilepresenter.h"
#include "signupform.h"

#include <QQmlEngine>

struct AccountFormForeign {
    Q_GADGET
    QML_FOREIGN(AccountForm)
    QML_ANONYMOUS
};

struct AuthFormForeign {
    Q_GADGET
    QML_FOREIGN(AuthForm)
    QML_ANONYMOUS
};

struct ConfirmingFormForeign {
    Q_GADGET
    QML_FOREIGN(ConfirmingForm)
    QML_ANONYMOUS
};

struct SignupFormForeign {
    Q_GADGET
    QML_FOREIGN(SignupForm)
    QML_NAMED_ELEMENT(SignupForm)
};

struct OtpFormForeign {
    Q_GADGET
    QML_FOREIGN(OtpForm)
    QML_NAMED_ELEMENT(OtpForm)
};

// The code screen's purposes by name for QML (OtpPurpose.resetPassword). The engine finds no
// lower-case enum values through a type name, so OtpForm.Purpose is reached this way.
class OtpPurpose : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(OtpForm::Purpose verifyEmail READ verifyEmail CONSTANT)
    Q_PROPERTY(OtpForm::Purpose resetPassword READ resetPassword CONSTANT)

public:
    using QObject::QObject;
    static OtpForm::Purpose verifyEmail() { return OtpForm::verifyEmail; }
    static OtpForm::Purpose resetPassword() { return OtpForm::resetPassword; }
};

struct ForgotPasswordFormForeign {
    Q_GADGET
    QML_FOREIGN(ForgotPasswordForm)
    QML_NAMED_ELEMENT(ForgotPasswordForm)
};

struct ChangePasswordFormForeign {
    Q_GADGET
    QML_FOREIGN(ChangePasswordForm)
    QML_NAMED_ELEMENT(ChangePasswordForm)
};

struct ProfilePresenterForeign {
    Q_GADGET
    QML_FOREIGN(ProfilePresenter)
    QML_NAMED_ELEMENT(ProfilePresenter)
};
