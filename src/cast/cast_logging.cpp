/*
 * Defines the logging category that the detached cast tasks are given.
 */
#include "cast/cast_logging.h"

Q_LOGGING_CATEGORY(lcCast, "vindrel.cast")
