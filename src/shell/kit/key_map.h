#pragma once
// The key map handed to the D-pad navigation root: intent -> keys.
// Game pad buttons A and B reach it as Select and Back (platform/game_pad_input.h).
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vindrel::shell {

// {"up": [Qt::Key_Up], ..., "select": [Select, Return, Enter, Space], ...}
QVariantMap appKeyMap();

class KeyMapValues : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KeyMap)
    QML_SINGLETON
    Q_PROPERTY(QVariantMap bindings READ bindings CONSTANT)
  public:
    using QObject::QObject;
    QVariantMap bindings() const { return appKeyMap(); }
};

} // namespace vindrel::shell
