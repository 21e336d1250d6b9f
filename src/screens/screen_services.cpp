/*
 * Copies the root context's parts into a value; without a context the defaults stay, including the
 * system clock.
 */
#include "screens/screen_services.h"

#include "shell/session/screen_context.h"

namespace vindrel::screens {

ScreenServices screenServicesOf(const shell::ScreenContext* context) {
    ScreenServices services;
    if (!context)
        return services;
    services.catalog = context->catalogRoles();
    services.navigator = context->navigator();
    services.opener = context->playerPageOpener();
    // Kept by address: the clock must outlive the services.
    services.clock = &context->clock();
    return services;
}

} // namespace vindrel::screens
