#pragma once
// The stored language choice.
#include "common/translation.h"
#include "platform/secure_store.h"

#include <QCoroTask>
#include <QLocale>

class QQmlEngine;

namespace vindrel::shell {

inline const QString kLanguageKey = QStringLiteral("vindrel_language");

// Loads the stored language into the app-wide notifier; store failures keep `system`.
QCoro::Task<void> restoreAppLanguage(platform::SecureStore& store);

// Makes the language current at once, then stores it; a failed write is ignored.
QCoro::Task<void> setAppLanguage(platform::SecureStore& store, AppLanguage language);

// "en" when English is active, else "es".
QString appLocaleName();

// Numbers and dates follow the language of the texts: the default QLocale
// (C++ and QML's Qt.locale()) and the engine's uiLanguage are set from the
// active language now and after every change, while the engine lives.
void followAppLanguage(QQmlEngine& engine);

} // namespace vindrel::shell
