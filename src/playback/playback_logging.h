#pragma once
// The playback folder's logging category ("vindrel.playback"), beside the
// common rules for what a log line may carry.
#include "common/logging.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
