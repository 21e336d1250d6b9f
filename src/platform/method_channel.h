#pragma once
// Named method channels of the application: calls to native code in the
// program, answered asynchronously on the UI thread.
#include "platform/codec.h"

#include <QCoroTask>
#include <QString>
#include <coroutine>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vindrel::platform {

// Carries raw messages to the program. The reply callback is always invoked
// later from the event loop (never inside send); none means that no handler
// listens on the channel.
class BinaryMessenger {
  public:
    using ReplyCallback = std::function<void(std::optional<QByteArray>)>;
    virtual ~BinaryMessenger() = default;
    virtual void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) = 0;
};

// The native side answered with an error envelope.
class PlatformError : public std::runtime_error {
  public:
    PlatformError(QString code, std::optional<QString> message, CodecValue details)
        : std::runtime_error(("platform error " + code).toStdString()), code_(std::move(code)),
          message_(std::move(message)), details_(std::move(details)) {}
    const QString& code() const { return code_; }
    const std::optional<QString>& message() const { return message_; }
    const CodecValue& details() const { return details_; }

  private:
    QString code_;
    std::optional<QString> message_;
    CodecValue details_;
};

// Nobody serves the method: no handler on the channel, or the empty reply.
class MissingPluginError : public std::runtime_error {
  public:
    MissingPluginError(const QString& channel, const QString& method)
        : std::runtime_error(("no implementation for " + method + " on " + channel).toStdString()) {
    }
};

class MethodChannel {
  public:
    MethodChannel(BinaryMessenger& messenger, QString name)
        : messenger_(messenger), name_(std::move(name)) {}

    const QString& name() const { return name_; }

    // The success value; fails with PlatformError, MissingPluginError or, for
    // a reply that does not decode, FormatError.
    QCoro::Task<CodecValue> invokeMethod(QString method, CodecValue argument = {});

  private:
    BinaryMessenger& messenger_;
    QString name_;
};

// Awaits one raw exchange on a messenger.
struct MessageExchange {
    BinaryMessenger& messenger;
    QString channel;
    QByteArray message;
    std::optional<QByteArray> reply;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        messenger.send(channel, message, [this, handle](std::optional<QByteArray> answer) {
            reply = std::move(answer);
            handle.resume();
        });
    }
    std::optional<QByteArray> await_resume() { return std::move(reply); }
};

} // namespace vindrel::platform
