import QtQuick
import QtQuick.Controls.Basic
import Orvane

// Pull-to-refresh for a Flickable: pulling the content down past `threshold` and letting go
// emits refresh(); the spinner stays until the owner sets `refreshing` back to false (when the
// operation it started has ended).
Item {
    id: pull
    required property Flickable flickable
    property real threshold: 64
    property bool refreshing: false
    property bool armed: false
    signal refresh()

    readonly property real pulled: flickable ? pulledBy(flickable) : 0

    // The flickable's members are read through a parameter of its declared type: a property of
    // that type may hold a subtype redeclaring them, which the compiled code will not assume away.
    // The null test stays outside: the compiled code misreads a parameter it has tested for null.
    function pulledBy(view: Flickable): real {
        return Math.max(0, -(view.contentY - view.originY) - view.topMargin)
    }
    function dragging(view: Flickable): bool {
        return view.dragging
    }

    parent: flickable
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    y: 0
    height: 44
    z: 2
    visible: enabled && (refreshing || pulled > 4)

    Spinner {
        objectName: "refreshIndicator"
        anchors.centerIn: parent
        width: 28
        height: 28
        running: pull.refreshing || pull.pulled > 4
        tint: Theme.textSecondary
        opacity: pull.refreshing ? 1 : Math.min(1, pull.pulled / pull.threshold)
    }

    Connections {
        target: pull.flickable
        function onContentYChanged(): void {
            if (pull.enabled && !pull.refreshing && pull.dragging(pull.flickable) && pull.pulled >= pull.threshold)
                pull.armed = true
        }
        function onDraggingChanged(): void {
            if (!pull.dragging(pull.flickable) && pull.armed) {
                pull.armed = false
                if (pull.enabled && !pull.refreshing) {
                    pull.refreshing = true
                    pull.refresh()
                }
            }
        }
    }

    Binding {
        target: pull.flickable
        property: "topMargin"
        value: pull.refreshing ? 44 : 0
        when: pull.enabled
        restoreMode: Binding.RestoreBindingOrValue
    }
}
