/*
 * Turns decoded calls into replies without keeping any state: one handler drives the full-screen
 * target it is given, the other parses a version string into a map.
 */
#include "runner/linux/channel_handlers.h"

#include <QStringList>

namespace vindrel::runner {

using platform::CodecValue;
using platform::MethodReply;

MethodReply handleWindowChannelCall(const platform::MethodCall& call, FullScreenTarget* window) {
    if (call.method != QLatin1String("setFullScreen"))
        return MethodReply::notImplemented();
    const bool requested = call.argument.isBool() && call.argument.toBool();
    // A null window still gets the success reply. Comparing first keeps a repeated request from
    // reaching setFullScreen.
    if (window && window->isFullScreen() != requested)
        window->setFullScreen(requested);
    return MethodReply::success(CodecValue());
}

MethodReply handleDeviceCapabilitiesCall(const platform::MethodCall& call,
                                         const QString& fileVersion) {
    if (call.method != QLatin1String("getAppInfo"))
        return MethodReply::notImplemented();
    return MethodReply::success(readAppInfo(fileVersion));
}

CodecValue readAppInfo(const QString& fileVersion) {
    // Empty parts are kept, so "1..3.4" still counts four and fails in the loop below.
    const QStringList parts = fileVersion.split(u'.');
    if (parts.size() != 4)
        return CodecValue(CodecValue::Map{});
    quint16 words[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok, 10);
        // The first-digit test turns away "+7" and " 7", which toUInt accepts.
        if (!ok || value > 0xFFFF || parts[i].isEmpty() || !parts[i][0].isDigit())
            return CodecValue(CodecValue::Map{});
        words[i] = quint16(value);
    }
    const QString name = QStringLiteral("%1.%2.%3").arg(words[0]).arg(words[1]).arg(words[2]);
    return CodecValue(CodecValue::Map{
        {CodecValue("versionName"), CodecValue(name)},
        {CodecValue("buildNumber"), CodecValue(qint32(words[3]))},
    });
}

} // namespace vindrel::runner
