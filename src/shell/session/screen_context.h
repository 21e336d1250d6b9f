#pragma once
// What the root lends the catalog screens: the catalog session, the root
// navigator, the player page opener, the clock and the way to the settings
// page. A screen sees nothing else of the root.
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

    CatalogSession* catalog() const { return parts_.catalog ? parts_.catalog() : nullptr; }
    Navigator* navigator() const { return parts_.navigator; }
    const PlayerPageOpener& playerPageOpener() const { return parts_.playerPageOpener; }
    const Clock& clock() const { return *parts_.clock; }
    // Pushes the settings page over the screen.
    Q_INVOKABLE void openSettings() {
        if (parts_.openSettings)
            parts_.openSettings();
    }

  private:
    Parts parts_;
};

} // namespace vindrel::shell
