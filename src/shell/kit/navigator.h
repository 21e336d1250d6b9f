#pragma once
// The root navigator: the routes pushed over its first page, bottom to top.
// The first page itself is not a route and is never popped; the view shows a
// route and everything down to the topmost opaque route below it.
#include <QAbstractListModel>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vindrel::shell {

class Navigator : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the root state owns the navigator")
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    // The topmost opaque route, which hides the first page and every route
    // below it; -1 when the first page shows.
    Q_PROPERTY(int coveringIndex READ coveringIndex NOTIFY depthChanged)
  public:
    enum Role {
        SourceRole = Qt::UserRole + 1,
        PropertiesRole,
        OpaqueRole,
        BlocksBackRole,
        RouteIdRole
    };

    struct Route {
        int id = 0;
        QUrl source;
        QVariantMap properties;
        bool opaque = true;      // a page; false for a dialog over what is below
        bool blocksBack = false; // the back key must not close it
    };

    using QAbstractListModel::QAbstractListModel;

    // Pushes a route; returns its id. A route's item may declare the
    // properties "navigator" and "routeId" to close itself.
    Q_INVOKABLE int push(const QUrl& source, const QVariantMap& properties = {}, bool opaque = true,
                         bool blocksBack = false);
    // Removes the top route; false when there is none.
    Q_INVOKABLE bool pop();
    // Removes one route wherever it is; false when it is not there.
    Q_INVOKABLE bool remove(int routeId);

    int depth() const { return int(routes_.size()); }
    int coveringIndex() const;
    const Route* top() const { return routes_.isEmpty() ? nullptr : &routes_.last(); }
    const QList<Route>& routes() const { return routes_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void depthChanged();
    // The route is still shown and laid out; it goes next.
    void routeRemoving(int routeId);
    void routeRemoved(int routeId);

  private:
    QList<Route> routes_;
    int nextId_ = 1;
};

} // namespace vindrel::shell
