#pragma once
// The image addresses that failed for good in this run, shared by every tile:
// a tile shows its placeholder for them without asking the network again.
// Insertion-ordered and bounded; the oldest address goes first.
#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <list>

class QJSEngine;
class QQmlEngine;

namespace vindrel::platform {
class ImageCache;
}

namespace vindrel::screens {

class FailedImageUrls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Changes on every insertion and removal, so bindings look again.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
  public:
    static constexpr int kMaxEntries = 256;

    explicit FailedImageUrls(QObject* parent = nullptr) : QObject(parent) {}

    // The process-wide set, fed by the poster image cache.
    static FailedImageUrls& shared();
    static FailedImageUrls* create(QQmlEngine*, QJSEngine*);

    // Records the permanent failures of this cache (HTTP 4xx, undecodable bytes).
    void watch(platform::ImageCache& cache);

    // Addresses compare in their normalised form.
    Q_INVOKABLE bool contains(const QString& address) const;
    void add(const QString& address);
    int size() const { return int(order_.size()); }
    int revision() const { return revision_; }

  signals:
    void changed();

  private:
    std::list<QString> order_; // oldest first
    QHash<QString, std::list<QString>::iterator> index_;
    int revision_ = 0;
};

} // namespace vindrel::screens
