#pragma once
// The key map handed to the D-pad navigation root: intent -> keys.
// Game pad buttons are not mapped: Qt 6.4 on Debian has no game pad module.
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
