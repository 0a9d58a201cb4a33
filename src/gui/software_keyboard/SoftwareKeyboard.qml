import QtQuick 2.0
import QtQuick.VirtualKeyboard 2.1
import QtQuick.VirtualKeyboard.Settings 2.1

Item {
    id: root
    width: inputPanel.width
    height: inputPanel.height

    Component.onCompleted: VirtualKeyboardSettings.activeLocales = ["en_US", "ru_RU"]

    InputPanel {
        id: inputPanel
        anchors.fill: parent
        visible: true
    }
}
