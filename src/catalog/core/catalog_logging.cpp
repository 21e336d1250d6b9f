/*
 * Defines the logging category object that the header only declares.
 */
#include "catalog/core/catalog_logging.h"

Q_LOGGING_CATEGORY(lcCatalog, "vindrel.catalog")
