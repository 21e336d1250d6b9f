#pragma once
// The catalog's logging category ("vindrel.catalog"). URLs reach its lines only through
// redactedUrl (common/logging_redaction.h).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCatalog)
