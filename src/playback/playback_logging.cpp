/*
 * Defines the playback logging category in a single translation unit.
 */
#include "playback/playback_logging.h"

Q_LOGGING_CATEGORY(lcPlayback, "vindrel.playback")
