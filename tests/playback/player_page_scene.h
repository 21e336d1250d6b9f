#pragma once
// The player page alone in a window, as the player window tests load it: its screen is
// set from C++ once the view has the scene.
namespace vindrel::test {

inline constexpr char kPlayerPageScene[] = R"QML(
import QtQuick
import Vindrel.Platform
import Vindrel.Shell.Kit
import Vindrel.Playback

DpadNavigationRoot {
    id: root
    property PlayerScreen screen
    keyMap: KeyMap.bindings
    backHandler: function() { return false }
    PlayerPage {
        anchors.fill: parent
        screen: root.screen
        focus: true
    }
}
)QML";

} // namespace vindrel::test
