import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Orvane

// Shows one of three things by session phase: a spinner while the session is being restored,
// the sign-in stack while signed out, the tabs while signed in. Entering or leaving the tabs
// is animated; the first switch from the spinner to sign-in is not.
Item {
    id: root
    objectName: "rootView"
    readonly property int phase: AuthStore.phase
    property int shownPhase: -1
    property bool lastSwitchAnimated: false
    readonly property Item current: frame.currentItem
    readonly property bool busy: frame.busy

    ScreenBackground {}

    Component {
        id: spinner
        Item {
            objectName: "loadingSpinner"
            Spinner {
                anchors.centerIn: parent
                width: 32
                height: 32
                running: true
                tint: Theme.accent
            }
        }
    }

    Component {
        id: signedOutStack
        StackView {
            id: stack
            objectName: "signedOutStack"
            Accessible.ignored: true
            // By URL (a string, which StackView takes for one): a start with a session never loads
            // the sign-in screens' types.
            initialItem: "" + Qt.resolvedUrl("../screens/LoginView.qml")
        }
    }

    // The tabs' types are compiled the first time a session is shown, so a start without a session
    // never loads them (the app entry loads them ahead while it restores one).
    property Component tabs: null

    function componentFor(phase: int): Component {
        if (phase === AuthPhase.signedIn) {
            if (!tabs)
                tabs = Qt.createComponent("MainTabView.qml")
            return tabs
        }
        if (phase === AuthPhase.signedOut)
            return signedOutStack
        return spinner
    }

    // After every switch the keyboard starts on the new screen: its first field or its title. The
    // phase says what the screen is before it is asked: asking whether it is a type loads that
    // type, and the spinner's phase loads neither the tabs nor the sign-in screens.
    function focusCurrent(): void {
        if (shownPhase === AuthPhase.signedIn && frame.currentItem as MainTabView)
            (frame.currentItem as MainTabView).focusStart()
        else if (shownPhase === AuthPhase.signedOut && frame.currentItem as T.StackView)
            focusSignedOut(frame.currentItem as T.StackView)
    }
    // The sign-in screen, or an account screen pushed over it. (The compiled code misreads an
    // object that was tested for null in the same function: callers test, this reads.)
    function focusSignedOut(stack: T.StackView): void {
        if (stack.currentItem as LoginView)
            (stack.currentItem as LoginView).focusStart()
        else if (stack.currentItem as FormScreen)
            (stack.currentItem as FormScreen).focusStart()
    }

    // StackView's push and replace are JavaScript functions, which compiled code cannot call:
    // this one function is left to the interpreter.
    function show(phase: int): void {
        if (phase === shownPhase)
            return
        const animated = shownPhase >= 0 && Presentation.rootSwitchAnimated(shownPhase, phase)
        lastSwitchAnimated = animated
        shownPhase = phase
        if (frame.depth === 0)
            frame.push(componentFor(phase), {}, StackView.Immediate)
        else
            frame.replace(null, componentFor(phase), {}, animated ? StackView.ReplaceTransition : StackView.Immediate)
        if (!frame.busy)
            focusCurrent()
    }

    onPhaseChanged: show(phase)
    Component.onCompleted: show(phase)

    StackView {
        id: frame
        anchors.fill: parent
        // A container, not something to read: its screens are what a screen reader meets.
        Accessible.ignored: true
        onBusyChanged: if (!busy) root.focusCurrent()
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 350; easing.type: Easing.InOutQuad }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 350; easing.type: Easing.InOutQuad }
        }
    }
}
