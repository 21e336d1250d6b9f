#include "shell/kit/key_map.h"

namespace vindrel::shell {

QVariantMap appKeyMap() {
    auto keys = [](std::initializer_list<int> list) {
        QVariantList out;
        for (int k : list)
            out << k;
        return out;
    };
    return {
        {QStringLiteral("up"), keys({Qt::Key_Up})},
        {QStringLiteral("down"), keys({Qt::Key_Down})},
        {QStringLiteral("left"), keys({Qt::Key_Left})},
        {QStringLiteral("right"), keys({Qt::Key_Right})},
        // Key_Enter is the numpad Enter, Key_Return the main one.
        {QStringLiteral("select"),
         keys({Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})},
        // Key_Back is a remote control's back key.
        {QStringLiteral("back"), keys({Qt::Key_Escape, Qt::Key_Back})},
        {QStringLiteral("menu"), keys({Qt::Key_Menu})},
    };
}

} // namespace vindrel::shell
