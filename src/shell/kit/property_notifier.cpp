/*
 * Compares the owner's notifying properties with the values of the previous refresh, stores the
 * new ones, then emits.
 */
#include "shell/kit/property_notifier.h"

#include <QMetaProperty>

namespace vindrel::shell {

void PropertyNotifier::refresh() {
    const QMetaObject* meta = owner_.metaObject();
    // Read them all first: a slot run by one signal may read the others.
    QList<int> changed;
    // Starting at propertyOffset leaves out inherited properties such as objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal())
            continue;
        QVariant value = property.read(&owner_);
        auto known = values_.find(i);
        if (known != values_.end() && *known == value)
            continue;
        values_.insert(i, value);
        // Properties may share a notify signal; it is then emitted once per refresh.
        if (!changed.contains(property.notifySignalIndex()))
            changed << property.notifySignalIndex();
    }
    for (int signal : std::as_const(changed))
        meta->method(signal).invoke(&owner_, Qt::DirectConnection);
}

} // namespace vindrel::shell
