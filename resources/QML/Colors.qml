pragma Singleton
import QtQuick 2.15
import QtQuick.Controls.Material 2.15

// The colours of the QML views ("Ostrel.Theme" 1.0): fixed signal colours,
// and the theme values the windows take their Material palette from.
QtObject {
    readonly property color disabled: "#888888"
    readonly property color config_ok: "#4295f5"
    readonly property color neutral_white: "#d9d9d9"
    readonly property color border_neutral: "#0070FF"
    readonly property color badge_background: "#6F6F6F"
    readonly property color text_white: "#FFFFFF"
    readonly property color dark_background: "#101010"
    readonly property color very_dark_green: "#002200"
    readonly property color weak_green: "#119911"
    readonly property color green: "#11FF11"
    readonly property color very_dark_red: "#160000"
    readonly property color weaker_red: "#601111"
    readonly property color weak_red: "#881111"
    readonly property color red: "#FF1111"
    readonly property color very_red: "#FF0000"

    property int theme: Material.Dark
    property color primary: "#323232"
    property color accent: "#0070FF"
    property color background: "#282828"
    property color foreground: "#F4F4F4"
    property color dark_foreground: "#B4B4B4"
    property color highlight: "#4cb4ff"
    property color surface: "#3F3F3F"
    property color background_light: "#585858"

    function changeDarkTheme() {
        theme = Material.Dark
        primary = "#323232"
        accent = "#0070FF"
        background = "#282828"
        foreground = "#F4F4F4"
        dark_foreground = "#B4B4B4"
        highlight = "#4cb4ff"
        surface = "#3F3F3F"
        background_light = "#585858"
    }

    function changeLightTheme() {
        theme = Material.Light
        primary = "#E0E0E0"
        accent = "#0070FF"
        background = "#F4F4F4"
        foreground = "#202020"
        dark_foreground = "#505050"
        highlight = "#4cb4ff"
        surface = "#FFFFFF"
        background_light = "#D0D0D0"
    }
}
