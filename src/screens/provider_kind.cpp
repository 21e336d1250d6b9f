/*
 * Maps a provider's configuration, or its short kind name, to a label and an icon. The constants
 * are shared by the lookups and the switch's rows, so an icon is the same wherever it appears.
 */
#include "screens/provider_kind.h"

#include "common/translation.h"

namespace vindrel::screens {

namespace {

const QString kXtreamLabel = QStringLiteral("Xtream Codes");
const QString kXtreamIcon = QStringLiteral("server");
const QString kM3uIcon = QStringLiteral("link");

// A two-way split: whatever is not an M3uConfig is shown as Xtream Codes.
bool isM3u(const catalog::ProviderConfig& source) {
    return std::holds_alternative<catalog::M3uConfig>(source);
}

} // namespace

QString providerKindLabel(const catalog::ProviderConfig& source) {
    return isM3u(source) ? translate(QStringLiteral("Lista M3U")) : kXtreamLabel;
}

QString providerKindIcon(const catalog::ProviderConfig& source) {
    return isM3u(source) ? kM3uIcon : kXtreamIcon;
}

QString providerKindIcon(const QString& kind) {
    return kind == u"m3u" ? kM3uIcon : kXtreamIcon;
}

// The rows are fixed here and not set again. The function after the roles returns the icon name,
// which differs between the two rows ("server" and "link").
ProviderKinds::ProviderKinds(QObject* parent)
    : QObject(parent),
      choices_(
          {{"xtream", [](const ProviderKindChoice& c) { return QVariant(c.xtream); }},
           {"label", [](const ProviderKindChoice& c) { return QVariant(c.label); }},
           {"iconName", [](const ProviderKindChoice& c) { return QVariant(c.iconName); }}},
          [](const ProviderKindChoice& c) { return c.iconName; }, this) {
    // The switch names the playlist kind by its short name.
    choices_.setRows({{true, kXtreamLabel, kXtreamIcon}, {false, QStringLiteral("M3U"), kM3uIcon}});
}

} // namespace vindrel::screens
