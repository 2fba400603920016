import QtQuick 2.15
import QtQuick.Controls 2.15
import Ostrel.Theme 1.0
import Ostrel.UniverseViewController 1.0
import "qrc:/QML/UniverseView"

// One page of the view: the tiles of 64 universes, the details panel of
// the selected universe, and room below.
ScrollView {
    id: tab
    objectName: "universeTab"
    property int tabIndex: 0
    readonly property int perTab: UniverseViewController.universesPerTab
    clip: true

    Column {
        width: tab.availableWidth
        spacing: 2

        Grid {
            id: tiles
            objectName: "tiles"
            width: parent.width
            columns: tab.perTab / 4
            spacing: 2
            readonly property real tileSize: (width - (columns - 1) * spacing) / columns

            Repeater {
                model: tab.perTab
                UniverseRectangle {
                    position: index
                    universe: tab.tabIndex * tab.perTab + index
                    width: tiles.tileSize
                    height: tiles.tileSize
                }
            }
        }

        Frame {
            id: details
            objectName: "details"
            width: parent.width
            height: Math.max(200, implicitHeight)

            Row {
                spacing: 8
                height: 200

                UniverseRectangle {
                    objectName: "selectedTile"
                    interactive: false
                    universe: UniverseViewController.selectedUniverse
                    position: UniverseViewController.selectedUniverse
                    width: 180
                    height: 180
                }

                ListView {
                    objectName: "sources"
                    width: 400
                    height: 180
                    interactive: false
                    model: [
                        { proto: "Art-Net", ip: "10.0.0.1", active: true },
                        { proto: "sACN", ip: "10.0.0.2", active: true },
                        { proto: "RTTrPL", ip: "10.0.0.3", active: false },
                        { proto: "RTTrPL", ip: "10.0.0.4", active: false },
                        { proto: "RTTrPL", ip: "10.0.0.5", active: false },
                        { proto: "RTTrPL", ip: "10.0.0.6", active: false },
                        { proto: "RTTrPL", ip: "10.0.0.7", active: false }
                    ]
                    delegate: Row {
                        spacing: 6
                        height: 24
                        Rectangle {
                            width: 12; height: 12; radius: 6
                            anchors.verticalCenter: parent.verticalCenter
                            color: modelData.active ? Colors.green : Colors.red
                        }
                        Label {
                            text: modelData.proto + " (" + modelData.ip + ")"
                            color: Colors.foreground
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }

        Frame {
            objectName: "spare"
            width: parent.width
            height: 300
        }
    }
}
