/*
 * Builds the store and the service behind the session's roles; secureStore must not be null, since
 * store_ is made from the dereferenced member.
 */
#include "shell/session/app_catalog_session.h"

namespace vindrel::shell {

AppCatalogSession::AppCatalogSession(std::shared_ptr<platform::SecureStore> secureStore,
                                     QString databaseFolder, const Clock& clock)
    : secureStore_(std::move(secureStore)), store_(*secureStore_),
      service_(std::make_unique<catalog::CatalogService>(std::move(databaseFolder), clock)) {}

AppCatalogSession::~AppCatalogSession() = default;

} // namespace vindrel::shell
