#pragma once
// The series poster's flight between the tile it was chosen from and the
// series page's header, and back when the page goes. The tile tells where
// its poster leaves from when it is selected; the series page asks for the
// flight when its poster is made and again when its route is about to go.
// The flying picture lies above every page, takes neither the focus nor
// input, and nothing waits for it: the pages take their focus and load as
// they would without it.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vindrel::screens {

class PosterFlights : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The tag of the poster in flight, empty while none flies: both ends
    // leave their own poster out meanwhile.
    Q_PROPERTY(QString flyingTag READ flyingTag NOTIFY flyingTagChanged)
  public:
    explicit PosterFlights(QObject* parent = nullptr) : QObject(parent) {}

    QString flyingTag() const { return flyingTag_; }

    // A tile's poster tagged `tag` was selected: the page it opens may take it.
    Q_INVOKABLE void depart(const QString& tag, QQuickItem* tilePoster);
    // The page's poster tagged `tag` was made: the poster flies to it from the
    // tile it left, when that tile still shows it.
    Q_INVOKABLE void arrive(const QString& tag, QQuickItem* pagePoster, const QString& address);
    // The page is about to go: its poster flies back to that tile.
    Q_INVOKABLE void goBack(const QString& tag, QQuickItem* pagePoster, const QString& address);
    // The flight came to its end (or lost its end).
    Q_INVOKABLE void landed();

  signals:
    void flyingTagChanged();

  private:
    // The tile's poster while it still shows the tag, else null.
    QQuickItem* originFor(const QString& tag) const;
    void fly(const QString& tag, QQuickItem* from, QQuickItem* to, const QString& address);
    QQuickItem* flightIn(QQuickWindow* window);

    QString originTag_;
    QPointer<QQuickItem> origin_;
    QPointer<QQuickItem> flight_;
    QString flyingTag_;
};

} // namespace vindrel::screens
