#pragma once
// How every screen shows a provider's kind (Xtream Codes or M3U): its label
// and its icon, for the C++ lists and, through ProviderKinds, for QML.
#include "catalog/core/provider_config.h"
#include "shell/kit/row_list_model.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vindrel::screens {

// "Xtream Codes", or "Lista M3U" translated.
QString providerKindLabel(const catalog::ProviderConfig& source);
// The icon's name: "server" for Xtream Codes, "link" for M3U.
QString providerKindIcon(const catalog::ProviderConfig& source);
// The icon of a kind as the saved providers' rows name it ("m3u"; anything
// else is Xtream Codes).
QString providerKindIcon(const QString& kind);

// One segment of the add-provider form's kind switch.
struct ProviderKindChoice {
    bool xtream = true;
    QString label;
    QString iconName;
    bool operator==(const ProviderKindChoice&) const = default;
};

// For QML: ProviderKinds.icon(kind) and the add-provider form's kind switch.
class ProviderKinds : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The switch's segments in order, Xtream Codes first; roles xtream, label, iconName.
    Q_PROPERTY(vindrel::shell::RowListModel* choices READ choices CONSTANT)
  public:
    explicit ProviderKinds(QObject* parent = nullptr);

    Q_INVOKABLE QString icon(const QString& kind) const { return providerKindIcon(kind); }
    shell::RowListModel* choices() { return &choices_; }

  private:
    shell::RowList<ProviderKindChoice> choices_;
};

} // namespace vindrel::screens
