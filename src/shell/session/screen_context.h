#pragma once
// What the root lends the catalog screens: the open catalog's roles and the
// home dashboard, the root navigator, the player page opener, the clock and
// the way to the settings page. A screen sees nothing else of the root.
#include "common/clock.h"
#include "shell/kit/navigator.h"
#include "shell/session/catalog_session.h"
#include "shell/session/player_page_request.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vindrel::shell {

class ScreenContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the root state")
    Q_PROPERTY(vindrel::shell::Navigator* navigator READ navigator CONSTANT)

  public:
    struct Parts {
        // The catalog session, or null where the application has none.
        std::function<CatalogSession*()> catalog;
        Navigator* navigator = nullptr;
        PlayerPageOpener playerPageOpener;
        const Clock* clock = &Clock::system();
        std::function<void()> openSettings;
    };

    explicit ScreenContext(Parts parts, QObject* parent = nullptr)
        : QObject(parent), parts_(std::move(parts)) {}

    // The open catalog's roles; empty before the session exists.
    catalog::CatalogRoles catalogRoles() const {
        CatalogSession* session = catalogSession();
        return session ? session->catalogRoles() : catalog::CatalogRoles();
    }
    // The home dashboard, or null before the session exists.
    catalog::CatalogDashboard* dashboard() const {
        CatalogSession* session = catalogSession();
        return session ? &session->dashboard() : nullptr;
    }
    Navigator* navigator() const { return parts_.navigator; }
    const PlayerPageOpener& playerPageOpener() const { return parts_.playerPageOpener; }
    const Clock& clock() const { return *parts_.clock; }
    // Pushes the settings page over the screen.
    Q_INVOKABLE void openSettings() {
        if (parts_.openSettings)
            parts_.openSettings();
    }

  private:
    CatalogSession* catalogSession() const { return parts_.catalog ? parts_.catalog() : nullptr; }

    Parts parts_;
};

} // namespace vindrel::shell
