#include "common/logging.h"

Q_LOGGING_CATEGORY(lcCommon, "vindrel.common")
Q_LOGGING_CATEGORY(lcPlatform, "vindrel.platform")
Q_LOGGING_CATEGORY(lcShell, "vindrel.shell")
Q_LOGGING_CATEGORY(lcTransfer, "vindrel.transfer")
Q_LOGGING_CATEGORY(lcRunner, "vindrel.runner")
Q_LOGGING_CATEGORY(lcCast, "vindrel.cast")
