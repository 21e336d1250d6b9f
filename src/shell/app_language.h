#pragma once
// The stored language choice.
#include "common/translation.h"
#include "platform/secure_store.h"

#include <QCoroTask>

namespace vindrel::shell {

inline const QString kLanguageKey = QStringLiteral("vindrel_language");

// Loads the stored language into the app-wide notifier; store failures keep `system`.
QCoro::Task<void> restoreAppLanguage(platform::SecureStore& store);

// Makes the language current at once, then stores it; a failed write is ignored.
QCoro::Task<void> setAppLanguage(platform::SecureStore& store, AppLanguage language);

} // namespace vindrel::shell
