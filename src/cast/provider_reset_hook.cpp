/*
 * Makes the catalog service's stopCasting hook end the cast session of the given or shared
 * controller.
 */
#include "cast/provider_reset_hook.h"

#include "cast/cast_controller.h"
#include "catalog/service/catalog_service.h"

#include <QPointer>

namespace vindrel::cast {

void stopCastingOnProviderReset(catalog::CatalogService& service, CastController* controller) {
    QPointer<CastController> target = controller ? controller : &CastController::instance();
    service.stopCasting = [target]() -> QCoro::Task<void> {
        // The weak pointer is null once the controller is gone.
        if (target)
            co_await target->stopCasting();
    };
}

} // namespace vindrel::cast
