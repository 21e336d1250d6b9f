/*
 * Answers the application's calls with reply values that serveRawCall in the header encodes. The
 * handlers keep no state of their own: full screen lives in the target, the awake request in the
 * system, and the version is read from the program's file on each request.
 */
#include "channel_handlers.h"

#include "module_path.h"
#include "win32_seams.h"

#include <string>
#include <vector>

namespace vindrel::runner {

using codec::MethodReply;
using codec::Value;

MethodReply handleWindowChannelCall(const codec::MethodCall& call, FullScreenTarget* window) {
    if (call.method != "setFullScreen")
        return MethodReply::notImplemented();
    const bool requested = call.argument.isBool() && call.argument.toBool();
    if (window && window->isFullScreen() != requested)
        window->setFullScreen(requested);
    return MethodReply::success({});
}

MethodReply handleDeviceCapabilitiesCall(const codec::MethodCall& call) {
    if (call.method != "getAppInfo")
        return MethodReply::notImplemented();
    return MethodReply::success(readAppInfo());
}

MethodReply handleScreenAwakeCall(const codec::MethodCall& call) {
    if (call.method != "setKeepScreenOn")
        return MethodReply::notImplemented();
    const bool on = call.argument.isBool() && call.argument.toBool();
    // The request belongs to the calling thread and lasts until replaced, so switching on and off
    // must happen on the same thread. ES_CONTINUOUS alone drops the earlier flags.
    seams().setThreadExecutionState(on ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED
                                       : ES_CONTINUOUS);
    return MethodReply::success({});
}

Value appInfoOfFileVersion(DWORD mostSignificant, DWORD leastSignificant) {
    // For example 0x00010002 and 0x00030004 give "1.2.3" here and the build number 4 below.
    const std::string name = std::to_string(HIWORD(mostSignificant)) + "." +
                             std::to_string(LOWORD(mostSignificant)) + "." +
                             std::to_string(HIWORD(leastSignificant));
    return Value(Value::Map{
        {Value("versionName"), Value(name)},
        {Value("buildNumber"), Value(std::int32_t(LOWORD(leastSignificant)))},
    });
}

Value readAppInfo() {
    const Value empty{Value::Map{}};
    const std::optional<std::wstring> path = modulePath(nullptr);
    if (!path)
        return empty;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path->c_str(), &handle);
    if (size == 0)
        return empty;
    std::vector<std::uint8_t> block(size, 0);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // fixed is set to point into block, so it is good only while block lives; the two version
    // words are passed on by value before that.
    if (!GetFileVersionInfoW(path->c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        !fixed || fixedSize < sizeof(VS_FIXEDFILEINFO))
        return empty;
    return appInfoOfFileVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

} // namespace vindrel::runner
