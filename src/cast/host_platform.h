#pragma once
// Which operating system the application runs on: casting needs the sender
// kit, which only one of them offers.
namespace vindrel::cast {

enum class HostOs { android, windows, linuxDesktop, other };

constexpr HostOs currentHostOs() {
#if defined(Q_OS_ANDROID) || defined(__ANDROID__)
    return HostOs::android;
#elif defined(_WIN32)
    return HostOs::windows;
#elif defined(__linux__)
    return HostOs::linuxDesktop;
#else
    return HostOs::other;
#endif
}

constexpr bool castingAvailableOn(HostOs os) {
    return os == HostOs::android;
}

} // namespace vindrel::cast
