#pragma once
// What the screens pushed from home and the section screen get from their
// opener: the catalog (shared, so a page outlives the screen that pushed it),
// the root navigator, the player page opener and the clock.
#include "common/clock.h"
#include "screens/section_catalog.h"
#include "shell/navigator.h"
#include "shell/player_page_request.h"

#include <QPointer>
#include <memory>

namespace vindrel::screens {

struct ScreenServices {
    std::shared_ptr<ScreenCatalog> catalog;
    QPointer<shell::Navigator> navigator;
    shell::PlayerPageOpener opener;
    const Clock* clock = &Clock::system();
};

} // namespace vindrel::screens
