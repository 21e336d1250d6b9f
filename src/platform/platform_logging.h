#pragma once
// The platform layers' logging category; URLs go through redactedUrl.
#include "common/logging_redaction.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
