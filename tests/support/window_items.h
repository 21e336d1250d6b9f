#pragma once
// Finding items of a QML window by object name, for the window tests.
#include <QQuickItem>
#include <QString>

namespace vindrel::test {

// The first visible item named `name` at or below `from`, depth first; null
// when there is none or `from` is null.
inline QQuickItem* findVisibleItem(QQuickItem* from, const QString& name) {
    if (!from)
        return nullptr;
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findVisibleItem(child, name))
            return found;
    return nullptr;
}

// The first item named `name` below `from` (not `from` itself), depth first, visible or
// not; null when there is none or `from` is null.
inline QQuickItem* childNamed(QQuickItem* from, const QString& name) {
    if (!from)
        return nullptr;
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = childNamed(child, name))
            return found;
    }
    return nullptr;
}

// True once the item and every ancestor are fully opaque: page transitions are over.
inline bool itemSettled(QQuickItem* item) {
    if (!item)
        return false;
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->opacity() < 1)
            return false;
    return true;
}

} // namespace vindrel::test
