#pragma once
// The logging category of the catalog screens.
#include "common/logging.h"

Q_DECLARE_LOGGING_CATEGORY(lcScreens)
