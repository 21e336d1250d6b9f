#pragma once
// The shell's logging category, for every role of the shell; URLs go through redactedUrl.
#include "common/logging_redaction.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)
