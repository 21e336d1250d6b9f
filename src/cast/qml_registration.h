#pragma once
// The cast bar's QML module and its source.
#include <QUrl>

namespace vindrel::cast {

void registerCastQml();
QUrl castBarSource();

} // namespace vindrel::cast
