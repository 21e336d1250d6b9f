#pragma once
// The kinds of section the screens show, each once: live channels, movies,
// series and the favorites, with the title of their tile and chip, their
// all-items entry, accent colour, icon and the words that count their items.
// Home, the section switcher and the favorites screen all read them here.
#include "catalog/core/records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace vindrel::screens {

struct SectionKind {
    std::optional<catalog::ContentType> contentType; // none: the favorites
    QString title;
    QString allItemsLabel; // empty for the favorites
    QString accent;
    QString icon;
    QString singular;
    QString plural;
};

// live, vod and series, in the order of home's tiles and of the section
// switcher, texts translated in the language in force.
QList<SectionKind> catalogSectionKinds();
// The catalog's three and then the favorites: home's tiles in order.
QList<SectionKind> homeSectionKinds();
SectionKind sectionKind(catalog::ContentType type);

// For QML: SectionKinds.title("vod"), .accent(...), .order.
class SectionKinds : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "live", "vod", "series" in their order.
    Q_PROPERTY(QStringList order READ order CONSTANT)
  public:
    explicit SectionKinds(QObject* parent = nullptr) : QObject(parent) {}
    QStringList order() const;
    Q_INVOKABLE QString title(const QString& type) const;
    Q_INVOKABLE QString accent(const QString& type) const;
};

} // namespace vindrel::screens
