#pragma once
// The channels the program serves to the application, over the shared codec.
#include "codec/channel_names.h"
#include "codec/method_codec.h"

#include <windows.h>

namespace vindrel::runner {

using codec::kDeviceCapabilitiesChannel;
using codec::kScreenAwakeChannel;
using codec::kWindowChannel;

// What "setFullScreen" drives.
class FullScreenTarget {
  public:
    virtual ~FullScreenTarget() = default;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
};

// "setFullScreen" with a bool (anything else counts as false): success with
// null; nothing changes when the window is already in that state or missing.
// Method names are compared exactly; others are not implemented.
codec::MethodReply handleWindowChannelCall(const codec::MethodCall& call, FullScreenTarget* window);

// "getAppInfo", whatever the argument: success with readAppInfo().
codec::MethodReply handleDeviceCapabilitiesCall(const codec::MethodCall& call);

// "setKeepScreenOn" with a bool: while true the display and the system stay
// awake (a film plays for hours without input). Success with null.
codec::MethodReply handleScreenAwakeCall(const codec::MethodCall& call);

// "versionName" (text "major.minor.patch") and "buildNumber" (int32) of a
// fixed file version given as its two double words.
codec::Value appInfoOfFileVersion(DWORD mostSignificant, DWORD leastSignificant);

// The program's own version resource as above; the empty map when it cannot
// be read.
codec::Value readAppInfo();

// Decodes a raw call, serves it and encodes the reply; a message that is not a
// call gets an "invalid_message" error and never reaches the handler.
template <class Handler>
codec::Bytes serveRawCall(const std::uint8_t* data, std::size_t size, Handler&& handler) {
    codec::MethodCall call;
    try {
        call = codec::decodeMethodCall(data, size);
    } catch (const codec::DecodeError&) {
        return codec::encodeReply(codec::MethodReply::error("invalid_message"));
    }
    return codec::encodeReply(handler(call));
}

} // namespace vindrel::runner
