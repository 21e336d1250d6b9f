#include "common/logging.h"

Q_LOGGING_CATEGORY(lcCommon, "vindrel.common")
Q_LOGGING_CATEGORY(lcCatalog, "vindrel.catalog")
Q_LOGGING_CATEGORY(lcPlayback, "vindrel.playback")
Q_LOGGING_CATEGORY(lcScreens, "vindrel.screens")
