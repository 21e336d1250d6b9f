/*
 * Defines the lcTransfer logging category, which logging rules address by the name
 * "vindrel.transfer".
 */
#include "transfer/transfer_logging.h"

Q_LOGGING_CATEGORY(lcTransfer, "vindrel.transfer")
