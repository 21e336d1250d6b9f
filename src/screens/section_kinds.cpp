/*
 * Builds the table of sections afresh on each call, with texts translated and accents taken from
 * the theme at that moment. The three catalog kinds are the base: home's list appends the
 * favorites to them, and the lookups search them by content type. The QML singleton turns type
 * texts into those lookups.
 */
#include "screens/section_kinds.h"

#include "common/translation.h"
#include "shell/kit/style/app_theme.h"

namespace vindrel::screens {

using catalog::ContentType;

namespace {

QString t(const char16_t* text) {
    return translate(QString::fromUtf16(text));
}

std::optional<SectionKind> kindOfText(const QString& type) {
    const auto contentType = catalog::contentTypeFromText(type);
    // A text that names no content type gives no kind, which the QML getters turn into empty
    // strings.
    if (!contentType)
        return std::nullopt;
    return sectionKind(*contentType);
}

} // namespace

QList<SectionKind> catalogSectionKinds() {
    const shell::AppTheme theme = shell::buildAppTheme();
    return {
        {ContentType::live, t(u"TV en directo"), t(u"Todos los canales"), theme.liveAccent.name(),
         QStringLiteral("live"), t(u"canal"), t(u"canales")},
        {ContentType::vod, t(u"Películas"), t(u"Todas las películas"), theme.movieAccent.name(),
         QStringLiteral("film"), t(u"película"), t(u"películas")},
        {ContentType::series, t(u"Series"), t(u"Todas las series"), theme.seriesAccent.name(),
         QStringLiteral("tv"), t(u"serie"), t(u"series")},
    };
}

QList<SectionKind> homeSectionKinds() {
    QList<SectionKind> kinds = catalogSectionKinds();
    // The favorites have no content type, so sectionKind never finds them.
    kinds << SectionKind{std::nullopt,
                         t(u"Favoritos"),
                         QString(),
                         shell::buildAppTheme().favoritesAccent.name(),
                         QStringLiteral("star"),
                         t(u"guardado"),
                         t(u"guardados")};
    return kinds;
}

SectionKind sectionKind(ContentType type) {
    for (const SectionKind& kind : catalogSectionKinds())
        if (kind.contentType == type)
            return kind;
    // A type without an entry in the table gets an empty kind, with no content type either.
    return {};
}

QStringList SectionKinds::order() const {
    QStringList types;
    // The dereference relies on every entry of catalogSectionKinds having a content type; an entry
    // without one belongs in homeSectionKinds.
    for (const SectionKind& kind : catalogSectionKinds())
        types << catalog::contentTypeText(*kind.contentType);
    return types;
}

QString SectionKinds::title(const QString& type) const {
    return kindOfText(type).value_or(SectionKind{}).title;
}

QString SectionKinds::accent(const QString& type) const {
    return kindOfText(type).value_or(SectionKind{}).accent;
}

} // namespace vindrel::screens
