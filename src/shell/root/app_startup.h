#pragma once
// The steps the application runs before its root view exists, strictly one
// after the other.
#include "platform/method_channel.h"
#include "platform/secure_store.h"

#include <QCoroTask>
#include <QStringList>
#include <functional>

namespace vindrel::shell {

// The image memory cache: at most this many decoded images and bytes.
inline constexpr int kImageCacheMaxEntries = 200;
inline constexpr qint64 kImageCacheMaxBytes = 64 * 1024 * 1024;

// Landscape only when set; nothing in the application changes it.
inline constexpr bool kForceLandscape = false;

struct StartupEnvironment {
    platform::BinaryMessenger* messenger = nullptr;
    platform::SecureStore* store = nullptr;
    // Initialises the media engine and installs the application's video
    // platform adapter; playback supplies it.
    std::function<void()> registerVideoPlatform;
    std::function<QString()> applicationSupportDir;
    std::function<void(const QString&)> setDatabasesFolder;
    // An empty list means no restriction.
    std::function<void(const QStringList&)> setPreferredOrientations;
    std::function<void(int maxEntries, qint64 maxBytes)> setImageCacheLimits;
    std::function<void()> attachRoot;
};

// Runs the start-up steps and attaches the root view. Fails when the
// application information channel has no handler, or when a platform service
// cannot be prepared.
QCoro::Task<void> runMain(StartupEnvironment env);

} // namespace vindrel::shell
