/*
 * Defines the lcCommon category, which logging filter rules address as "vindrel.common".
 */
#include "common/logging.h"

Q_LOGGING_CATEGORY(lcCommon, "vindrel.common")
