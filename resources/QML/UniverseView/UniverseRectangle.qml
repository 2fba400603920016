import QtQuick 2.15
import QtQuick.Controls 2.15
import Ostrel.Theme 1.0
import Ostrel.UniverseViewController 1.0

// One universe's tile. The figures are made up from the tile's position
// until the view is fed by the engines.
Rectangle {
    id: tile
    objectName: "tile_" + universe
    property int universe: 0
    property int position: 0
    property bool interactive: true
    readonly property bool active: position % 7 === 0
    readonly property int sacnCount: active ? 3 * position : 0
    readonly property int artnetCount: active ? 2 * position : 0
    readonly property int rttrplCount: active ? position : 0
    readonly property int rdmCount: active ? position : 0

    radius: 8
    border.width: 2
    border.color: active ? Colors.weak_green : Colors.weaker_red
    color: hover.containsMouse && interactive ? Colors.background_light
                                             : (active ? Colors.very_dark_green : Colors.very_dark_red)

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        enabled: tile.interactive
        onClicked: UniverseViewController.selectedUniverse = tile.universe
    }

    Column {
        id: content
        anchors.fill: parent
        anchors.margins: 6
        spacing: 0
        readonly property real lineHeight: height / 6

        Item {
            width: parent.width
            height: content.lineHeight * 1.5
            Label {
                objectName: "universeNumber"
                anchors.left: parent.left
                anchors.right: lamp.left
                height: parent.height
                text: tile.universe
                color: Colors.foreground
                fontSizeMode: Text.Fit
                minimumPixelSize: 6
                font.pixelSize: 48
                verticalAlignment: Text.AlignVCenter
            }
            Rectangle {
                id: lamp
                objectName: "lamp"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 10; height: 10; radius: 5
                color: tile.active ? Colors.green : Colors.red
            }
        }

        Repeater {
            model: [
                { name: "sACN", count: tile.sacnCount, separator: false },
                { name: "Art-Net", count: tile.artnetCount, separator: false },
                { name: "RTTrPL", count: tile.rttrplCount, separator: false },
                { name: "RDM Devs.", count: tile.rdmCount, separator: true }
            ]
            Column {
                objectName: "row_" + modelData.name
                property int count: modelData.count
                visible: count !== 0
                width: content.width
                Rectangle {
                    visible: modelData.separator
                    width: parent.width
                    height: 1
                    color: Colors.dark_foreground
                }
                Item {
                    width: parent.width
                    height: content.lineHeight
                    Label {
                        anchors.left: parent.left
                        width: parent.width * 0.7
                        height: parent.height
                        text: modelData.name
                        color: modelData.name === "RDM Devs." ? Colors.foreground : Colors.green
                        fontSizeMode: Text.Fit
                        minimumPixelSize: 6
                        font.pixelSize: 48
                    }
                    Label {
                        anchors.right: parent.right
                        width: parent.width * 0.3
                        height: parent.height
                        text: modelData.count
                        color: Colors.green
                        horizontalAlignment: Text.AlignRight
                        fontSizeMode: Text.Fit
                        minimumPixelSize: 6
                        font.pixelSize: 48
                    }
                }
            }
        }
    }
}
