#pragma once
// The names of the channels between the program and the application library,
// in standard C++ only: both programs and the library read them from here.
namespace vindrel::codec {

// "setFullScreen"; served by both programs.
inline constexpr char kWindowChannel[] = "vindrel/window";
// "getAppInfo"; served by both programs.
inline constexpr char kDeviceCapabilitiesChannel[] = "vindrel/device_capabilities";
// "setKeepScreenOn"; served by the Windows program.
inline constexpr char kScreenAwakeChannel[] = "vindrel/screen_awake";
// "takeInitialLink" and "link"; served by the Linux program.
inline constexpr char kAppLinksChannel[] = "vindrel/app_links";
// The cast relay of a native side; served by neither program.
inline constexpr char kCastRelayChannel[] = "vindrel/cast_relay";

} // namespace vindrel::codec
