# The account screens: sign-up, code entry, forgot password, profile and change password.
# Paths are relative to src/ui.
list(APPEND ORVANE_CORE_SOURCES
  screens/accountrules.h screens/accountrules.cpp
  screens/accountform.h screens/accountform.cpp
  screens/signupform.h screens/signupform.cpp
  screens/otpform.h screens/otpform.cpp
  screens/forgotpasswordform.h screens/forgotpasswordform.cpp
  screens/changepasswordform.h screens/changepasswordform.cpp
  screens/profilepresenter.h screens/profilepresenter.cpp
)
list(APPEND ORVANE_UI_SOURCES
  screens/qmlaccountforms.h
)
list(APPEND ORVANE_QML_FILES
  screens/SignupView.qml
  screens/OtpView.qml
  screens/ForgotPasswordView.qml
  screens/ProfileView.qml
  screens/ChangePasswordView.qml
  screens/AccountAlert.qml
  screens/AccountConfirmation.qml
)
