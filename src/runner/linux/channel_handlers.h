#pragma once
// The two channels the program serves to the application.
#include "codec/channel_names.h"
#include "platform/codec.h"

#include <QByteArray>
#include <QString>

namespace vindrel::runner {

inline const QString kWindowChannel = QString::fromLatin1(codec::kWindowChannel);
inline const QString kDeviceCapabilitiesChannel =
    QString::fromLatin1(codec::kDeviceCapabilitiesChannel);

// What "setFullScreen" drives.
class FullScreenTarget {
  public:
    virtual ~FullScreenTarget() = default;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
};

// "setFullScreen" with a bool (anything else counts as false): success with null,
// and nothing changes when the window already is in the requested state.
// Other methods, compared exactly: not implemented.
platform::MethodReply handleWindowChannelCall(const platform::MethodCall& call,
                                              FullScreenTarget* window);

// "getAppInfo": success with readAppInfo(fileVersion), whatever the argument.
platform::MethodReply handleDeviceCapabilitiesCall(const platform::MethodCall& call,
                                                   const QString& fileVersion);

// The version map from a four-part file version "major.minor.patch.build":
// "versionName" (text "major.minor.patch") and "buildNumber" (int32). Each part
// is a 16-bit word; anything that does not read as such gives the empty map.
platform::CodecValue readAppInfo(const QString& fileVersion);

// Decodes one raw call, serves it with handler and encodes the reply. A message
// that is not a call is answered with an "invalid_message" error and never
// reaches the handler.
template <class Handler> QByteArray serveRawCall(const QByteArray& message, Handler&& handler) {
    platform::MethodCall call;
    try {
        call = platform::decodeMethodCall(message);
    } catch (const std::exception&) {
        return platform::encodeReply(
            platform::MethodReply::error(QStringLiteral("invalid_message")));
    }
    return platform::encodeReply(handler(call));
}

} // namespace vindrel::runner
