import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import Ostrel.Theme 1.0
import Ostrel.UniverseViewController 1.0
// The sibling documents, named explicitly: a document loaded from the
// resources does not always see its own folder's types.
import "qrc:/QML/UniverseView"

ApplicationWindow {
    id: root
    objectName: "universeView"
    title: "Universe View"
    visible: true
    width: 1280
    height: 720
    minimumWidth: 1280
    minimumHeight: 720

    Material.theme: Colors.theme
    Material.primary: Colors.primary
    Material.accent: Colors.accent
    Material.background: Colors.background
    Material.foreground: Colors.foreground

    onClosing: UniverseViewController.deleteWindow()

    Column {
        anchors.fill: parent

        // Above the bar it scrolls, always shown.
        ScrollBar {
            id: tabScroll
            objectName: "tabScrollBar"
            width: parent.width
            orientation: Qt.Horizontal
            policy: ScrollBar.AlwaysOn
            size: tabBar.visibleArea.widthRatio
            position: tabBar.visibleArea.xPosition
            onPositionChanged: {
                if (pressed)
                    tabBar.contentX = position * tabBar.contentWidth + tabBar.originX
            }
        }

        ListView {
            id: tabBar
            objectName: "tabBar"
            width: parent.width
            height: 36
            orientation: ListView.Horizontal
            spacing: 2
            clip: true
            model: UniverseViewController.universeTabList
            currentIndex: pages.currentIndex
            highlightFollowsCurrentItem: false
            highlightRangeMode: ListView.ApplyRange
            preferredHighlightBegin: 0
            preferredHighlightEnd: width - 100
            highlightMoveDuration: 250

            highlight: Rectangle {
                objectName: "tabHighlight"
                color: Colors.highlight
                opacity: 0.5
                radius: 4
                y: 2
                height: 32
                width: tabBar.currentItem ? tabBar.currentItem.width : 0
                x: tabBar.currentItem ? tabBar.currentItem.x : 0
                Behavior on x { SmoothedAnimation { duration: 250; easing.type: Easing.OutQuart } }
            }

            delegate: ToolButton {
                id: tabButton
                objectName: "tab_" + index
                text: modelData
                width: Math.max(96, implicitWidth)
                height: 36
                opacity: ListView.isCurrentItem ? 1.0 : 0.5
                Behavior on opacity { NumberAnimation { duration: 250 } }
                // Turn the page; the bar follows it through its binding, which an
                // assignment to the bar itself would cut.
                onClicked: pages.currentIndex = index
                background: Rectangle {
                    y: 2
                    height: 32
                    radius: 4
                    color: tabButton.hovered ? Colors.background_light : Colors.background
                    border.color: Colors.accent
                    Behavior on color { ColorAnimation { duration: 100 } }
                }
            }
            onCurrentIndexChanged: {
                if (pages.currentIndex !== currentIndex)
                    pages.currentIndex = currentIndex
                positionViewAtIndex(currentIndex, ListView.Contain)
            }
        }

        SwipeView {
            id: pages
            objectName: "pages"
            width: parent.width
            height: parent.height - tabBar.height - tabScroll.height
            spacing: 2
            clip: true
            currentIndex: 0
            // Pages change at once; only the page shown and its neighbours
            // hold their tiles.
            contentItem: ListView {
                model: pages.contentModel
                interactive: pages.interactive
                currentIndex: pages.currentIndex
                spacing: pages.spacing
                orientation: pages.orientation
                snapMode: ListView.SnapOneItem
                boundsBehavior: Flickable.StopAtBounds
                highlightRangeMode: ListView.StrictlyEnforceRange
                preferredHighlightBegin: 0
                preferredHighlightEnd: 0
                highlightMoveDuration: 0
                maximumFlickVelocity: 4 * (pages.orientation === Qt.Horizontal ? width : height)
            }

            Repeater {
                model: UniverseViewController.universeTabList.length
                Loader {
                    objectName: "page_" + index
                    active: SwipeView.isCurrentItem || SwipeView.isNextItem || SwipeView.isPreviousItem
                    sourceComponent: UniverseTab {
                        tabIndex: index
                    }
                }
            }
        }
    }
}
