/*
 * Starts an Xtream fixture server on construction and builds configs that point at it.
 */
#pragma once
// A running local Xtream Codes server (user "demo") for tests.
#include "catalog/core/provider_config.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"

namespace vindrel::test {

struct LocalXtream {
    explicit LocalXtream(const fixture::XtreamFixtureOptions& options = {}) {
        // The options are copied into the callback, since the default argument is a temporary that
        // does not outlive the constructor call.
        provider.addRoutes(
            [options](fixture::FixtureProvider& p) { fixture::addXtreamRoutes(p, options); });
        provider.start();
    }
    catalog::XtreamConfig config(const QString& password = QStringLiteral("demo")) const {
        return catalog::XtreamConfig{QString::fromStdString(provider.baseUrl()),
                                     QStringLiteral("demo"), password};
    }
    fixture::FixtureProvider provider;
};

} // namespace vindrel::test
