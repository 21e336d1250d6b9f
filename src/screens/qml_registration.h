#pragma once
// The catalog screens' QML module (Vindrel.Screens) and its pages.
#include <QUrl>

namespace vindrel::screens {

// Makes the module's types and files available; call before loading a page.
void registerScreensQml();

// The root state's first page once loading ends, and the provider manager.
QUrl homeScreenSource();
QUrl providerManagerSource();

} // namespace vindrel::screens
