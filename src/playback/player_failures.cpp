/*
 * Reads meaning out of playback failure texts and can ask a server directly for its HTTP status.
 * The text builder and the status parser form a pair: what one writes after "Response code:" the
 * other reads back. The probe is a coroutine that reports problems as an empty result, so callers
 * need no error handling around it.
 */
#include "playback/player_failures.h"

#include "catalog/http/provider_http.h"
#include "playback/video_platform.h"

#include <QRegularExpression>
#include <QUrl>

namespace vindrel::playback {

std::optional<int> parseHttpStatus(const QString& text) {
    // Static, so the pattern is compiled once. "Response code: 404" gives 404; a code of two
    // digits does not match.
    static const QRegularExpression pattern(QStringLiteral("Response code:\\s*(\\d{3})"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

bool isDecoderFailure(const QString& text) {
    // The markers must stay in lower case, because they are compared with the lowered text.
    static const QStringList markers{
        QStringLiteral("error_code_decod"), QStringLiteral("mediacodecvideorenderer"),
        QStringLiteral("decoderinitializationexception"), QStringLiteral("mediacodec")};
    const QString lower = text.toLower();
    for (const auto& marker : markers)
        if (lower.contains(marker))
            return true;
    return false;
}

QString playbackFailedText(const std::optional<QString>& responseCode) {
    const QString text = QStringLiteral("Playback failed");
    return responseCode ? text + QStringLiteral(". Response code: ") + *responseCode : text;
}

QString responseCodeText(int status) {
    return playbackFailedText(QString::number(status));
}

QCoro::Task<std::optional<int>> probeHttpStatus(catalog::ProviderHttpClient& client, QString url,
                                                catalog::HeaderMap headers,
                                                std::chrono::milliseconds limit) {
    const QUrl target(url);
    const QString scheme = target.scheme().toLower();
    // Other schemes, such as file, have no HTTP status to ask for.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return std::nullopt;
    catalog::ProviderRequest request;
    request.url = target;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        // The marker header is for the program itself and is not sent to the server.
        if (it.key() == kLiveMarkerHeader)
            continue;
        QString value = it.value();
        // A line break inside a value would end the header early, so both characters are taken
        // out.
        value.remove(QLatin1Char('\r'));
        value.remove(QLatin1Char('\n'));
        request.headers.append(qMakePair(it.key().toUtf8(), value.toUtf8()));
    }
    // A server that honours the range answers 206 instead of 200, so success has more than one
    // code.
    request.headers.append(qMakePair(QByteArray("Range"), QByteArray("bytes=0-0")));
    request.headTimeout = limit;
    request.overallTimeout = limit;
    try {
        auto response = co_await client.send(request);
        const int status = response->status();
        // The status is enough; the rest of the response is dropped.
        response->abort();
        co_return status > 0 ? std::optional(status) : std::nullopt;
    } catch (...) {
        // Timeouts and network errors end here too and count as no answer.
        co_return std::nullopt;
    }
}

} // namespace vindrel::playback
