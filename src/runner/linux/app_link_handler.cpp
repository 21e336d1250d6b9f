/*
 * Hands each link to the application once, either as the answer to a request already held or from
 * a queue. queued_ and waiting_ are two sides of one state: pushLink queues only while no answer
 * is held, and serve holds an answer only once the queue is empty. Queued links leave oldest
 * first.
 */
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

CodecValue linkCallValue(const QString& link) {
    return CodecValue(CodecValue::Map{{CodecValue("method"), CodecValue("link")},
                                      {CodecValue("argument"), CodecValue(link)}});
}

AppLinkHandler::~AppLinkHandler() {
    release();
}

void AppLinkHandler::serve(const platform::MethodCall& call, Answer answer) {
    if (call.method == QLatin1String("takeInitialLink")) {
        std::optional<QString> link = std::move(launchLink_);
        // Moving from an optional leaves it engaged, so without this reset a second call would
        // answer with a moved-from string instead of null.
        launchLink_.reset();
        answer(MethodReply::success(link ? CodecValue(*link) : CodecValue()));
        return;
    }
    if (call.method == QLatin1String("nextCall")) {
        release();
        if (!queued_.isEmpty()) {
            answer(MethodReply::success(linkCallValue(queued_.takeFirst())));
            return;
        }
        waiting_ = std::move(answer);
        return;
    }
    answer(MethodReply::notImplemented());
}

void AppLinkHandler::pushLink(const QString& link) {
    if (!waiting_) {
        queued_.append(link);
        return;
    }
    // Emptied before the call, so a "nextCall" made from inside the answer can store its own.
    const Answer answer = std::exchange(waiting_, nullptr);
    answer(MethodReply::success(linkCallValue(link)));
}

void AppLinkHandler::release() {
    if (!waiting_)
        return;
    const Answer answer = std::exchange(waiting_, nullptr);
    answer(MethodReply::success({}));
}

} // namespace vindrel::runner
