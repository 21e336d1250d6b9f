// A handle through which its owner moves the focus to a control that another
// view builds (a text field inside a form row): the view sets target, the
// owner calls requestFocus().
import QtQml
import QtQuick

QtObject {
    property string label
    property Item target: null
    readonly property bool hasFocus: target !== null && target.activeFocus

    function requestFocus() {
        if (target)
            target.forceActiveFocus(Qt.TabFocusReason)
    }
}
