/*
 * Passes application links to a handler in one normalized form, both those delivered by a method
 * call while running and the one that launched the application.
 */
#include "shell/app_links.h"

#include "common/build_settings.h"

namespace vindrel::shell {

QString normalizeAppLink(const QString& link) {
    const QString page = QString(kAccountPortalBaseUrl) + QStringLiteral("/emparejar");
    // "<page>/abc" becomes "<page>#abc". The bare page, or a longer name that merely starts like
    // it, is returned unchanged.
    if (link.startsWith(page) && link.size() > page.size() && link.at(page.size()) == u'/')
        return page + u'#' + link.mid(page.size() + 1);
    return link;
}

platform::MethodReply handleAppLinkCall(const platform::MethodCall& call,
                                        const AppLinkHandler& handler) {
    if (call.method == QLatin1String("link") && call.argument.isText()) {
        if (handler)
            handler(normalizeAppLink(call.argument.toText()));
        return platform::MethodReply::success({});
    }
    return {};
}

QCoro::Task<void> takeInitialAppLink(platform::BinaryMessenger& messenger, AppLinkHandler handler) {
    platform::MethodChannel channel(messenger, kAppLinksChannel);
    platform::CodecValue answer;
    try {
        // A platform without the plugin, or one that reports an error, counts as having no launch
        // link.
        answer = co_await channel.invokeMethod(QStringLiteral("takeInitialLink"));
    } catch (const platform::MissingPluginError&) {
        co_return;
    } catch (const platform::PlatformError&) {
        co_return;
    }
    // An answer that is not text is ignored.
    if (answer.isText() && handler)
        handler(normalizeAppLink(answer.toText()));
}

} // namespace vindrel::shell
