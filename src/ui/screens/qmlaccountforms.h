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
