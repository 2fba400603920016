pragma Singleton
import QtQuick 2.15

// The colours of the dark theme, for QML views ("Ostrel.Theme" 1.0).
QtObject {
    readonly property color background: Qt.rgba(55 / 255, 55 / 255, 55 / 255, 1)
    readonly property color panel: Qt.rgba(45 / 255, 45 / 255, 45 / 255, 1)
    readonly property color text: "white"
    readonly property color textDisabled: Qt.rgba(128 / 255, 128 / 255, 128 / 255, 1)
    readonly property color accent: Qt.rgba(0, 130 / 255, 230 / 255, 1)
    readonly property color selection: Qt.rgba(189 / 255, 0, 179 / 255, 1)
    readonly property color artNet: Qt.rgba(220 / 255, 40 / 255, 1, 1)
    readonly property color sACN: Qt.rgba(228 / 255, 207 / 255, 0, 1)
}
