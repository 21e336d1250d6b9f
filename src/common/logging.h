#pragma once
// The common folder's logging category (each folder declares its own beside its code), and
// the one way a URL reaches a log line.
#include "common/logging_redaction.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCommon)
