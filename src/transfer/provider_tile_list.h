/*
 * Declares a list model whose rows come straight from one stored list. providers() returns a
 * reference to that list, so its content changes with the next differing setProviders call.
 */
#pragma once
// The saved providers as the send screen's tiles.
#include "catalog/core/provider_config.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace vindrel::transfer {

class ProviderTileList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the send screen")
  public:
    // Starts above Qt::UserRole so that the roles do not collide with Qt's built-in ones.
    enum Role { NameRole = Qt::UserRole + 1, KindRole, IconRole };

    using QAbstractListModel::QAbstractListModel;

    void setProviders(QList<catalog::SavedProvider> providers);
    const QList<catalog::SavedProvider>& providers() const { return providers_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    QList<catalog::SavedProvider> providers_;
};

} // namespace vindrel::transfer
