#pragma once
// A provider reset stops any cast session: the media belongs to the provider
// that goes away.
namespace vindrel::catalog {
class CatalogService;
}

namespace vindrel::cast {

class CastController;

// controller: none is the process-wide one.
void stopCastingOnProviderReset(catalog::CatalogService& service,
                                CastController* controller = nullptr);

} // namespace vindrel::cast
