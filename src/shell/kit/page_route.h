#pragma once
// Pages pushed on the root navigator and awaited until they close, with the
// result they close with.
//
// The pushed page receives, besides its own properties, "page": a PageHandle.
// It closes itself with page.close(result); a page removed any other way (the
// back key, Navigator::remove) ends with a null result.
#include "shell/kit/navigator.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vindrel::shell {

class PageHandle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by pushPageAndWait")
  public:
    PageHandle(Navigator& navigator, QObject* parent = nullptr);

    void setRouteId(int id) { routeId_ = id; }
    int routeId() const { return routeId_; }
    const QVariant& result() const { return result_; }
    bool closed() const { return closed_; }

    // Removes the page with its result; later calls do nothing.
    Q_INVOKABLE void close(const QVariant& result = {});

  signals:
    void finished();

  private:
    void onRouteRemoved(int routeId);

    QPointer<Navigator> navigator_;
    int routeId_ = 0;
    QVariant result_;
    bool closed_ = false;
};

// Pushes the page and waits until it has been removed; gives its result.
QCoro::Task<QVariant> pushPageAndWait(Navigator& navigator, QUrl source, QVariantMap properties,
                                      bool opaque = true);

} // namespace vindrel::shell
