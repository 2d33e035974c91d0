import QtQuick
import QtQuick.Shapes
import QtQuick.Templates as T
import Orvane

// The app's one busy indicator: a three-quarter arc in `tint`, turning while `running`.
T.BusyIndicator {
    id: control
    property color tint: Theme.accent
    // Kept in step with the tint, where Qt's own indicators read their colour.
    palette.dark: tint

    implicitWidth: 20
    implicitHeight: 20
    padding: 0

    contentItem: Item {
        id: face
        readonly property real thickness: Math.max(2, Math.round(Math.min(width, height) / 9))
        opacity: control.running ? 1 : 0
        visible: opacity > 0

        Shape {
            id: arc
            anchors.fill: parent
            // Smooth edges on the small arc; the geometry renderer draws it aliased otherwise.
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: control.tint
                strokeWidth: face.thickness
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: arc.width / 2
                    centerY: arc.height / 2
                    radiusX: (Math.min(arc.width, arc.height) - face.thickness) / 2
                    radiusY: radiusX
                    startAngle: -90
                    sweepAngle: 270
                }
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: control.running && face.visible
            }
        }
    }
}
