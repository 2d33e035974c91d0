import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// The signed-out user's screen: e-mail and password, links to reset, sign-up and, after a
// refusal for an unverified address, to code entry. A successful sign-in changes the session
// phase and the root replaces this screen.
Item {
    id: view
    objectName: "loginView"
    property alias form: form
    // The stack this screen lives in; the links push onto it.
    property T.StackView stack: T.StackView.view

    LoginForm {
        id: form
        auth: AuthStore
    }

    // The screens of the account flows, pushed onto this screen's stack. By URL: their types load
    // the first time one is opened, not with the sign-in screen. Strings, which StackView takes
    // for URLs.
    readonly property string forgotPasswordScreen: Qt.resolvedUrl("ForgotPasswordView.qml")
    readonly property string otpScreen: Qt.resolvedUrl("OtpView.qml")
    readonly property string signupScreen: Qt.resolvedUrl("SignupView.qml")

    // The keyboard starts in the first field whenever this screen shows.
    function focusStart(): void {
        emailField.takeFocus()
    }
    StackView.onActivated: focusStart()

    // Opens one of the account screens over this one, with what it starts from. StackView's push
    // is a JavaScript function, which compiled code cannot call: this function is left to the
    // interpreter.
    function open(screen: string): void {
        if (!stack)
            return
        if (screen === forgotPasswordScreen)
            stack.push(screen, { prefillEmail: form.email })
        else if (screen === otpScreen)
            stack.push(screen, { email: form.email, purpose: OtpPurpose.verifyEmail })
        else
            stack.push(screen)
    }

    ScreenBackground {}

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.DragOverBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: Math.min(scroll.width - 40, Theme.contentWidth)
            x: (scroll.width - width) / 2
            height: scroll.contentHeight
            spacing: 18

            Item { Layout.fillHeight: true; Layout.minimumHeight: 40 }

            BrandHeader { subtitle: "Sign in to mark attendance" }

            Card {
                spacing: 6

                FieldLabel { text: "Email" }
                OrvaneField {
                    objectName: "emailField"
                    id: emailField
                    onAccepted: passwordField.takeFocus()
                    placeholder: "you@company.com"
                    accessibleName: "Email"
                    text: form.email
                    onTextChanged: form.email = text
                    keyboard: Qt.ImhEmailCharactersOnly
                    textContentType: "username"
                    autocap: Qt.ImhNoAutoUppercase
                }
                FieldLabel { text: "Password"; Layout.topMargin: 6 }
                OrvaneField {
                    objectName: "passwordField"
                    id: passwordField
                    onAccepted: signInButton.activate()
                    placeholder: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
                    accessibleName: "Password"
                    text: form.password
                    onTextChanged: form.password = text
                    secure: true
                    textContentType: "password"
                    autocap: Qt.ImhNoAutoUppercase
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Item { Layout.fillWidth: true }
                    LinkButton {
                        objectName: "forgotLink"
                        label: "Forgot password?"
                        onClicked: view.open(view.forgotPasswordScreen)
                    }
                }
                InlineError {
                    objectName: "loginError"
                    visible: form.hasError
                    message: form.error
                    Layout.topMargin: 6
                }
                LinkButton {
                    objectName: "verifyLink"
                    visible: form.needsVerification
                    label: "Enter verification code"
                    color: Theme.warning
                    weight: Font.DemiBold
                    Layout.topMargin: 2
                    onClicked: view.open(view.otpScreen)
                }
                PrimaryButton {
                    objectName: "signInButton"
                    id: signInButton
                    title: "Sign in"
                    loading: form.loading
                    color: Theme.accent
                    disabled: !form.canSubmit
                    Layout.topMargin: 10
                    onAction: form.submit()
                }
            }

            // On one line, centred, while it fits.
            Flow {
                readonly property real naturalWidth: newHere.implicitWidth + spacing + signupLink.implicitWidth
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(naturalWidth, column.width)
                Layout.topMargin: 4
                spacing: 4
                Text {
                    id: newHere
                    text: "New here?"
                    color: Theme.textMuted
                    font.pixelSize: Theme.textSize(14)
                }
                LinkButton {
                    id: signupLink
                    objectName: "signupLink"
                    label: "Create an account"
                    textSize: 14
                    weight: Font.DemiBold
                    onClicked: view.open(view.signupScreen)
                }
            }

            Item { Layout.fillHeight: true; Layout.minimumHeight: 40 }
        }
    }
}
