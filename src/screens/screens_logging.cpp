/*
 * Defines lcScreens once; every includer of the header shares it.
 */
#include "screens/screens_logging.h"

Q_LOGGING_CATEGORY(lcScreens, "vindrel.screens")
