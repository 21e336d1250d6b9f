/*
 * Brings application links to one handler by two routes: a single question for the launch link,
 * and a repeated "nextCall" request for later ones. Both routes normalise the link first, so the
 * handler sees one form of a pairing link.
 */
#include "shell/session/app_links.h"

#include "common/build_settings.h"
#include "shell/session/session_logging.h"

namespace vindrel::shell {

QString normalizeAppLink(const QString& link) {
    const QString page = QString(kAccountPortalBaseUrl) + QStringLiteral("/emparejar");
    // The size check keeps at() in range, and the "/" check leaves longer names alone. With P as
    // the page, "P/abc" becomes "P#abc", while "P" and "Pabc" come back unchanged.
    if (link.startsWith(page) && link.size() > page.size() && link.at(page.size()) == u'/')
        return page + u'#' + link.mid(page.size() + 1);
    return link;
}

platform::MethodReply handleAppLinkCall(const platform::MethodCall& call,
                                        const AppLinkHandler& handler) {
    if (call.method == QLatin1String("link") && call.argument.isText()) {
        // An empty handler drops the link, yet the call still counts as served.
        if (handler)
            handler(normalizeAppLink(call.argument.toText()));
        return platform::MethodReply::success({});
    }
    return {};
}

void listenForAppLinkCalls(platform::BinaryMessenger& messenger, AppLinkHandler handler) {
    const QByteArray message = platform::encodeMethodCall({QStringLiteral("nextCall"), {}});
    // The messenger is captured by reference and must still exist when the reply arrives; the
    // handler is copied because this function has returned by then.
    messenger.send(kAppLinksChannel, message, [&messenger, handler](std::optional<QByteArray> raw) {
        // No handler on the channel: the platform delivers no later links.
        if (!raw)
            return;
        platform::MethodReply reply;
        try {
            reply = platform::decodeReply(*raw);
        } catch (const std::exception&) {
            qCWarning(lcShellSession) << "app links: an unreadable answer ends listening";
            return;
        }
        if (reply.kind != platform::MethodReply::Kind::success || !reply.value.isMap())
            return;
        // Either entry may be absent. A missing method becomes an empty text, which
        // handleAppLinkCall does not serve, so the call is logged and listening goes on.
        const platform::CodecValue* method = reply.value.find(QStringLiteral("method"));
        const platform::CodecValue* argument = reply.value.find(QStringLiteral("argument"));
        const platform::MethodCall call{method ? method->toText() : QString(),
                                        argument ? *argument : platform::CodecValue()};
        if (handleAppLinkCall(call, handler).kind != platform::MethodReply::Kind::success)
            qCWarning(lcShellSession) << "app links: a call that is not served was ignored";
        // Asking again only after the call was handled keeps links in order, one at a time.
        listenForAppLinkCalls(messenger, handler);
    });
}

QCoro::Task<void> takeInitialAppLink(platform::BinaryMessenger& messenger, AppLinkHandler handler) {
    platform::MethodChannel channel(messenger, kAppLinksChannel);
    platform::CodecValue answer;
    try {
        answer = co_await channel.invokeMethod(QStringLiteral("takeInitialLink"));
    } catch (const platform::MissingPluginError&) {
        co_return;
    } catch (const platform::PlatformError& e) {
        // Start-up goes on without a launch link; the code is the native
        // side's own name for what went wrong, its message may quote the link.
        qCWarning(lcShellSession).noquote()
            << "app links: no launch link, the native side answered with the error" << e.code();
        co_return;
    }
    // An answer that is not text, such as null, means there is no launch link.
    if (answer.isText() && handler)
        handler(normalizeAppLink(answer.toText()));
}

} // namespace vindrel::shell
