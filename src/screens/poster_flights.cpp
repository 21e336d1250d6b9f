/*
 * Remembers one tile poster and animates a picture between it and a page's poster. depart() stores
 * the origin, arrive() flies from it and keeps it, and goBack() flies to it and forgets it. Both
 * directions meet in fly(), which drives one picture item reused within a window. flyingTag_ stays
 * set until landed() is called.
 */
#include "screens/poster_flights.h"

#include "screens/screens_logging.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

namespace vindrel::screens {

namespace {

const QUrl& flightSource() {
    static const QUrl source(QStringLiteral("qrc:/Vindrel/Screens/PosterFlight.qml"));
    return source;
}

} // namespace

void PosterFlights::depart(const QString& tag, QQuickItem* tilePoster) {
    originTag_ = tag;
    origin_ = tilePoster;
}

// The origin can be deleted (the QPointer turns null) or taken out of its window, so it is tested
// at every use.
QQuickItem* PosterFlights::originFor(const QString& tag) const {
    if (tag.isEmpty() || tag != originTag_ || !origin_ || !origin_->window())
        return nullptr;
    // A grid hands its tiles on to other items as it scrolls.
    if (origin_->property("posterTag").toString() != tag)
        return nullptr;
    return origin_;
}

void PosterFlights::arrive(const QString& tag, QQuickItem* pagePoster, const QString& address) {
    if (QQuickItem* from = originFor(tag))
        fly(tag, from, pagePoster, address);
}

void PosterFlights::goBack(const QString& tag, QQuickItem* pagePoster, const QString& address) {
    // Looked up before the clearing below, since originFor() reads both fields. They are cleared
    // even when nothing flies, so one departure serves at most one return.
    QQuickItem* to = originFor(tag);
    origin_ = nullptr;
    originTag_.clear();
    if (to)
        fly(tag, pagePoster, to, address);
}

void PosterFlights::landed() {
    if (flyingTag_.isEmpty())
        return;
    flyingTag_.clear();
    emit flyingTagChanged();
}

void PosterFlights::fly(const QString& tag, QQuickItem* from, QQuickItem* to,
                        const QString& address) {
    if (!from || !to)
        return;
    QQuickWindow* window = from->window() ? from->window() : to->window();
    QQuickItem* flight = window ? flightIn(window) : nullptr;
    if (!flight)
        return;
    // Measured before flyingTagChanged, whose handlers may alter the posters. The start is a fixed
    // rectangle, while the target is passed as the item.
    const QRectF start = from->mapRectToScene(QRectF(0, 0, from->width(), from->height()));
    if (flyingTag_ != tag) {
        flyingTag_ = tag;
        emit flyingTagChanged();
    }
    QMetaObject::invokeMethod(flight, "start", Q_ARG(QVariant, QVariant(start)),
                              Q_ARG(QVariant, QVariant::fromValue(to)),
                              Q_ARG(QVariant, QVariant(address)));
}

QQuickItem* PosterFlights::flightIn(QQuickWindow* window) {
    if (flight_ && flight_->window() == window)
        return flight_;
    QQmlEngine* engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, flightSource());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        qCWarning(lcScreens) << "The poster flight could not be made:" << component.errorString();
        return nullptr;
    }
    // Deletion is left to the QObject parent, not to the JavaScript garbage collector. The visual
    // parent is set separately, because setParent() alone does not put the item in the scene.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // It goes with the window's content; above every page.
    item->setParent(window->contentItem());
    item->setParentItem(window->contentItem());
    item->setZ(1e6);
    // A QPointer: after the window's content is deleted it is null, and the next flight makes a
    // new item.
    flight_ = item;
    return item;
}

} // namespace vindrel::screens
