pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// Sign-in or registration with an e-mail address and a password: checked here first, then sent
// through the controller; the panel's refusal is shown under the fields, success closes the page.
PageScaffold {
    id: page
    objectName: "signInScreen"
    // The mode the page opens in.
    property bool startWithRegister: false
    property bool _register: startWithRegister
    property bool _hidePassword: true
    property bool _busy: false
    property string _error: ""

    title: _register ? "注册" : "登录"

    function _setMode(register) {
        if (_busy || register === _register)
            return
        _register = register
        _error = ""
    }

    // What is wrong with the input, or "" when nothing is.
    function _check() {
        if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(emailField.text.trim()))
            return "请填写正确的邮箱"
        if (passwordField.text === "")
            return "请填写密码"
        if (_register && passwordField.text.length < 8)
            return "密码至少 8 位"
        return ""
    }

    function _submit() {
        if (_busy)
            return
        const problem = _check()
        if (problem !== "") {
            _error = problem
            return
        }
        _busy = true
        _error = ""
        const registering = _register
        AppController.signInAsync(emailField.text, passwordField.text, registering).then(message => {
            if (!AppFrame.alive(page))
                return
            _busy = false
            if (message !== "") {
                _error = message
                return
            }
            AppFrame.showMessage(registering ? "注册成功，送你 7 天免费试用" : "已登录")
            AppFrame.close(page)
        })
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + Theme.pageMargin + Theme.listEndSpace
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: Theme.pageMargin
            y: Theme.pageMargin / 2
            width: parent.width - 2 * Theme.pageMargin
            spacing: Theme.pageMargin

            // Two halves; the current one is raised and slides over when the mode changes.
            Rectangle {
                id: modeSwitch
                objectName: "modeSwitch"
                width: parent.width
                height: Theme.modeSwitchHeight
                radius: height / 2
                color: Theme.pillHighlight

                SoftShadow {
                    x: raised.x
                    y: raised.y
                    width: raised.width
                    height: raised.height
                    radius: raised.radius
                    blur: Theme.shadowBlur / 2
                    offset: 1
                }
                Rectangle {
                    id: raised
                    objectName: "raisedHalf"
                    x: 3 + (page._register ? modeSwitch.width / 2 : 0)
                    y: 3
                    width: modeSwitch.width / 2 - 6
                    height: modeSwitch.height - 6
                    radius: height / 2
                    color: Theme.raisedSegment
                    Behavior on x {
                        NumberAnimation { duration: Theme.modeSwitchDuration; easing.type: Easing.OutCubic }
                    }
                }
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: [{ label: "登录", register: false }, { label: "注册", register: true }]
                        Pressable {
                            id: half
                            required property var modelData
                            readonly property bool current: page._register === modelData.register
                            objectName: "mode:" + modelData.label
                            width: modeSwitch.width / 2
                            height: modeSwitch.height
                            text: modelData.label
                            chosen: current
                            focusInset: 1
                            focusRadius: height / 2 - 1
                            onClicked: page._setMode(modelData.register)
                            contentItem: Label {
                                text: half.modelData.label
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.family: Theme.listTitle.family
                                font.pixelSize: Theme.listTitle.pixelSize
                                font.weight: half.current ? Font.DemiBold : Font.Normal
                                color: half.current ? Theme.onSurface : Theme.secondaryText
                                Accessible.ignored: true // the half carries the name
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "fieldsCard"
                width: parent.width
                height: fields.implicitHeight
                radius: Theme.cardRadius
                color: Theme.card

                Column {
                    id: fields
                    width: parent.width

                    TextField {
                        id: emailField
                        objectName: "emailField"
                        width: parent.width
                        height: Theme.rowMinHeight + 4
                        leftPadding: Theme.pageMargin
                        rightPadding: Theme.pageMargin
                        placeholderText: "邮箱"
                        placeholderTextColor: Theme.secondaryText
                        color: Theme.onSurface
                        font: Theme.body
                        enabled: !page._busy
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        Accessible.name: "邮箱"
                        background: null
                        focus: true
                        onAccepted: passwordField.forceActiveFocus()
                    }
                    Rectangle {
                        x: Theme.pageMargin
                        width: parent.width - x - Theme.dividerEndInset
                        height: Theme.dividerThickness
                        color: Theme.outlineVariant
                    }
                    TextField {
                        id: passwordField
                        objectName: "passwordField"
                        width: parent.width
                        height: Theme.rowMinHeight + 4
                        leftPadding: Theme.pageMargin
                        rightPadding: eye.width + Theme.pageMargin
                        placeholderText: page._register ? "密码（至少 8 位）" : "密码"
                        placeholderTextColor: Theme.secondaryText
                        color: Theme.onSurface
                        font: Theme.body
                        enabled: !page._busy
                        echoMode: page._hidePassword ? TextInput.Password : TextInput.Normal
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        Accessible.name: "密码"
                        background: null
                        onAccepted: page._submit()

                        Pressable {
                            id: eye
                            objectName: "eyeButton"
                            readonly property string tip: page._hidePassword ? "显示密码" : "隐藏密码"
                            anchors.right: parent.right
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40
                            height: 40
                            text: tip
                            focusInset: 0
                            focusRadius: width / 2
                            onClicked: page._hidePassword = !page._hidePassword
                            ToolTip.visible: hovered || visualFocus
                            ToolTip.text: tip
                            ToolTip.delay: Theme.tooltipDelay
                            background: Rectangle {
                                radius: width / 2
                                color: eye.down ? Qt.alpha(Theme.onSurface, Theme.pressedOpacity) : "transparent"
                            }
                            contentItem: Icon {
                                name: page._hidePassword ? "visibility_off" : "visibility"
                                size: 20
                                color: Theme.secondaryText
                            }
                        }
                    }
                }
            }

            // Notes under the fields, at the fields' inset.
            BodyText {
                objectName: "error"
                visible: page._error !== ""
                x: Theme.pageMargin
                width: parent.width - 2 * Theme.pageMargin
                prose: page._error
                font: Theme.small
                lineHeight: font.pixelSize * 1.5
                color: Theme.danger
            }

            BodyText {
                objectName: "trialNote"
                visible: page._register
                x: Theme.pageMargin
                width: parent.width - 2 * Theme.pageMargin
                prose: "新用户送 7 天免费试用，不用绑卡。"
                font: Theme.small
                lineHeight: font.pixelSize * 1.5
            }

            BrandButton {
                objectName: "submitButton"
                width: parent.width
                text: page._register ? "注册并开始试用" : "登录"
                busy: page._busy
                enabled: !page._busy
                onClicked: page._submit()
            }
        }
    }
}
