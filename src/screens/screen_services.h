#pragma once
// What the screens get from their opener: the open catalog's roles (shared,
// so a page outlives the screen that pushed it), the root navigator, the
// player page opener and the clock. The root hands them over as a
// shell::ScreenContext; tests build only the parts a screen uses.
#include "catalog/service/catalog_roles.h"
#include "common/clock.h"
#include "shell/kit/navigator.h"
#include "shell/session/player_page_request.h"

#include <QPointer>
#include <memory>

namespace vindrel::shell {
class ScreenContext;
}

namespace vindrel::screens {

struct ScreenServices {
    catalog::CatalogRoles catalog;
    QPointer<shell::Navigator> navigator;
    shell::PlayerPageOpener opener;
    const Clock* clock = &Clock::system();
};

// The services of a screen opened from the root's context: the catalog's roles
// once the session exists (none before), the rest as given.
ScreenServices screenServicesOf(const shell::ScreenContext* context);

} // namespace vindrel::screens
