#include "runner/linux/app_link_handler.h"

namespace vindrel::runner {

using platform::CodecValue;
using platform::MethodReply;

std::optional<QString> launchLinkFromArguments(const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("https://")))
            return argument;
    return std::nullopt;
}

MethodReply AppLinkHandler::handle(const platform::MethodCall& call) {
    if (call.method != QLatin1String("takeInitialLink"))
        return MethodReply::notImplemented();
    std::optional<QString> link = std::move(launchLink_);
    launchLink_.reset();
    return MethodReply::success(link ? CodecValue(*link) : CodecValue());
}

} // namespace vindrel::runner
