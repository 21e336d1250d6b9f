/*
 * Sends a method call as one message exchange and turns the raw reply into a value or an
 * exception. A missing reply and a reply of kind notImplemented both end as MissingPluginError.
 */
#include "platform/method_channel.h"

namespace vindrel::platform {

QCoro::Task<CodecValue> MethodChannel::invokeMethod(QString method, CodecValue argument) {
    // method is not moved, because the MissingPluginError paths below still name it.
    const QByteArray call = encodeMethodCall({method, std::move(argument)});
    // A named awaiter: GCC 12 destroys temporaries of a co_await operand twice.
    MessageExchange exchange{messenger_, name_, call, {}};
    const std::optional<QByteArray> raw = co_await exchange;
    if (!raw)
        throw MissingPluginError(name_, method);
    MethodReply reply = decodeReply(*raw);
    switch (reply.kind) {
    case MethodReply::Kind::success:
        co_return std::move(reply.value);
    case MethodReply::Kind::error:
        throw PlatformError(reply.errorCode, reply.errorMessage, reply.errorDetails);
    case MethodReply::Kind::notImplemented:
        break;
    }
    throw MissingPluginError(name_, method);
}

} // namespace vindrel::platform
