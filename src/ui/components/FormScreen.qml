import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Orvane

// The frame of a form screen: the background, the navigation bar and a vertical scroll view
// holding one column. What a screen declares inside goes into the column, which ends in a
// flexible space of at least `trailingSpace`.
Item {
    id: screen
    property alias title: bar.title
    property alias backVisible: bar.backVisible
    // Controls laid over the bar, such as a toolbar's Cancel.
    property alias barItems: bar.data
    // The column's leading and trailing margin, the space above it and between its children.
    property real margin: 20
    property real topInset: 0
    property real spacing: 18
    property real trailingSpace: 20
    default property alias content: column.data
    // Where the keyboard starts when the screen shows: its first field, or else its title.
    property OrvaneField firstField: null
    signal back()

    function focusStart(): void {
        if (firstField)
            firstField.takeFocus()
        else
            bar.focusTitle()
    }

    // A screen pushed onto a stack starts at its first field; Escape goes back as Back does.
    StackView.onActivated: focusStart()
    Keys.onEscapePressed: event => {
        if (backVisible) {
            event.accepted = true
            back()
        } else {
            event.accepted = false
        }
    }

    ScreenBackground {}

    NavigationBar {
        id: bar
        objectName: "navigationBar"
        width: parent.width
        z: 1
        onBack: screen.back()
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentWidth: width
        contentHeight: Math.max(height, frame.implicitHeight + screen.topInset)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: frame
            // On a tablet or a desktop the column keeps the content width, centred.
            width: Math.min(scroll.width - 2 * screen.margin, Theme.contentWidth)
            x: (scroll.width - width) / 2
            y: screen.topInset
            height: scroll.contentHeight - screen.topInset
            spacing: 0

            ColumnLayout {
                id: column
                Layout.fillWidth: true
                spacing: screen.spacing
            }
            // The flexible space, one column spacing below the last child.
            Item { Layout.fillHeight: true; Layout.minimumHeight: screen.spacing + screen.trailingSpace }
        }
    }
}
