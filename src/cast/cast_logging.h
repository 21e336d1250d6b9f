#pragma once
// Sending to a screen: its logging category; URLs go through redactedUrl.
#include "common/logging_redaction.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCast)
