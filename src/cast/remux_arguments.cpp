/*
 * Builds the ffmpeg argument list for a remux and reads times back from the text that ffmpeg
 * prints. Order matters in the list: options before -i act on the input, those after it on the
 * output, and the output path comes last. Both parsers return none when the text holds no usable
 * time, so callers can try them on any line.
 */
#include "cast/remux_arguments.h"

#include <QRegularExpression>
#include <cmath>

namespace vindrel::cast {

namespace {

// A break inside a name or value would start a header line of its own in the block.
QString withoutLineBreaks(QString text) {
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

} // namespace

QStringList buildRemuxArguments(const catalog::HeaderMap& headers, Duration start,
                                const QString& sourceUrl, const QString& outputPath) {
    // rw_timeout is in microseconds, so 30000000 gives up on a stalled read after 30 seconds.
    QStringList args = {QStringLiteral("-hide_banner"),
                        QStringLiteral("-loglevel"),
                        QStringLiteral("info"),
                        QStringLiteral("-y"),
                        QStringLiteral("-rw_timeout"),
                        QStringLiteral("30000000"),
                        QStringLiteral("-reconnect"),
                        QStringLiteral("1"),
                        QStringLiteral("-reconnect_streamed"),
                        QStringLiteral("1"),
                        QStringLiteral("-reconnect_on_network_error"),
                        QStringLiteral("1"),
                        QStringLiteral("-reconnect_on_http_error"),
                        QStringLiteral("5xx"),
                        QStringLiteral("-reconnect_delay_max"),
                        QStringLiteral("5")};
    if (!headers.isEmpty()) {
        QString block;
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            block += withoutLineBreaks(it.key()) + QStringLiteral(": ") +
                     withoutLineBreaks(it.value()) + QStringLiteral("\r\n");
        args << QStringLiteral("-headers") << block;
    }
    // Ahead of -i, -ss seeks in the source instead of decoding up to the point. A start of
    // 90,500,000 microseconds gives 90.500; zero leaves the option out.
    if (start > Duration{0}) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(start).count();
        args << QStringLiteral("-ss") << QString::number(double(ms) / 1000.0, 'f', 3);
    }
    args << QStringLiteral("-i") << sourceUrl;
    // The video stream is required and copied; the question mark makes the audio optional.
    // empty_moov puts the index header at the start and fragments follow, so the file can be
    // played while it still grows.
    args << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-map")
         << QStringLiteral("0:a:0?") << QStringLiteral("-map_metadata") << QStringLiteral("-1")
         << QStringLiteral("-map_chapters") << QStringLiteral("-1") << QStringLiteral("-c:v")
         << QStringLiteral("copy") << QStringLiteral("-c:a") << QStringLiteral("aac")
         << QStringLiteral("-b:a") << QStringLiteral("192k") << QStringLiteral("-sn")
         << QStringLiteral("-dn") << QStringLiteral("-f") << QStringLiteral("mp4")
         << QStringLiteral("-movflags")
         << QStringLiteral("frag_keyframe+empty_moov+default_base_moof")
         << QStringLiteral("-frag_duration") << QStringLiteral("2000000")
         << QStringLiteral("-flush_packets") << QStringLiteral("1");
    args << outputPath;
    return args;
}

std::optional<Duration> durationFromLog(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?))"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool okH = false, okM = false, okS = false;
    const double hours = match.captured(1).toDouble(&okH);
    const double minutes = match.captured(2).toDouble(&okM);
    const double secs = match.captured(3).toDouble(&okS);
    if (!okH || !okM || !okS)
        return std::nullopt;
    // 01:02:03.45 gives 3723.45 seconds, so 3,723,450 ms, which widens to microseconds on return.
    const auto ms = std::llround((hours * 3600 + minutes * 60 + secs) * 1000);
    return std::chrono::milliseconds(ms);
}

std::optional<std::chrono::milliseconds> statisticsTime(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(time=\s*(-?)(\d+):(\d+):(\d+(?:\.\d+)?))"));
    const auto match = pattern.match(text);
    // ffmpeg can print a negative time or N/A early on; neither counts as progress.
    if (!match.hasMatch() || !match.captured(1).isEmpty())
        return std::nullopt;
    const double total = match.captured(2).toDouble() * 3600 + match.captured(3).toDouble() * 60 +
                         match.captured(4).toDouble();
    return std::chrono::milliseconds(std::llround(total * 1000));
}

} // namespace vindrel::cast
