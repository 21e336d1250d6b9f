#include "shell/kit/page_route.h"

#include <QCoroSignal>

namespace vindrel::shell {

namespace {
QString pageKey() {
    return QStringLiteral("page");
}
} // namespace

PageHandle::PageHandle(Navigator& navigator, QObject* parent)
    : QObject(parent), navigator_(&navigator) {
    connect(&navigator, &Navigator::routeRemoved, this, &PageHandle::onRouteRemoved);
    // A navigator that goes away closes every page on it.
    connect(&navigator, &QObject::destroyed, this, [this] { onRouteRemoved(routeId_); });
}

void PageHandle::close(const QVariant& result) {
    if (closed_)
        return;
    result_ = result;
    if (navigator_ && navigator_->remove(routeId_))
        return; // onRouteRemoved has run
    onRouteRemoved(routeId_);
}

void PageHandle::onRouteRemoved(int routeId) {
    if (closed_ || routeId != routeId_)
        return;
    closed_ = true;
    emit finished();
}

QCoro::Task<QVariant> pushPageAndWait(Navigator& navigator, QUrl source, QVariantMap properties,
                                      bool opaque) {
    // Owned by this wait, not by the page: the page's item may be destroyed
    // before the wait resumes.
    auto handle = std::make_unique<PageHandle>(navigator);
    properties.insert(pageKey(), QVariant::fromValue(handle.get()));
    handle->setRouteId(navigator.push(source, properties, opaque));
    if (!handle->closed())
        co_await qCoro(handle.get(), &PageHandle::finished);
    co_return handle->result();
}

} // namespace vindrel::shell
