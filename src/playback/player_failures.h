#pragma once
// Reading player failures: the HTTP status the adapter writes into its error
// text, decoder failures, and asking the server itself when the engine gave
// no status at all.
#include "catalog/core/records.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace vindrel::catalog {
class ProviderHttpClient;
}

namespace vindrel::playback {

// The three digits after "Response code:" in a failure text.
std::optional<int> parseHttpStatus(const QString& text);
bool isDecoderFailure(const QString& text);
// The error text of a failed playback, with the HTTP status when the engine
// named one ("Playback failed. Response code: 404"), as parseHttpStatus reads it.
QString playbackFailedText(const std::optional<QString>& responseCode = std::nullopt);
QString responseCodeText(int status);

// The status the server answers for the URL, asked with the same headers as
// one 1-byte ranged GET. The engine's HTTP layer reports a 401 without
// WWW-Authenticate as a bare failure. None when no answer came in time.
QCoro::Task<std::optional<int>> probeHttpStatus(catalog::ProviderHttpClient& client, QString url,
                                                catalog::HeaderMap headers,
                                                std::chrono::milliseconds limit);

} // namespace vindrel::playback
