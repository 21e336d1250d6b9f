/*
 * Defines the one logging category that the header declares.
 */
#include "shell/kit/shell_logging.h"

Q_LOGGING_CATEGORY(lcShell, "vindrel.shell")
