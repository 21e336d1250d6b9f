#pragma once
// Qt types that our QML types derive from but that Qt 6.4 declares to no QML
// module: declared here, anonymous, so that QML tooling can follow the chain
// (LicencesModel -> QAbstractListModel -> QAbstractItemModel).
#include <QAbstractItemModel>
#include <QtQml/qqml.h>

namespace vindrel::shell {

struct AbstractItemModelForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

} // namespace vindrel::shell
