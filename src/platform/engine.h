#pragma once
// The application side of the engine interface: one engine owns the QML
// engine, the view the program embeds, and the channel messenger.
#include "platform/app_lifecycle.h"
#include "platform/engine_api.h"
#include "platform/method_channel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>
#include <functional>
#include <memory>

namespace vindrel::platform {

struct ProjectSettings {
    QString assetsPath;
    QString appLibraryPath;
    QStringList arguments;
};

class Engine : public QObject, public BinaryMessenger {
    Q_OBJECT
  public:
    // Runs once from the event loop after creation; it builds the application.
    using Entry = std::function<void(Engine&)>;

    // The view is a child of the native window host when one is given.
    Engine(WId host, QSize pixelSize, ProjectSettings settings, Entry entry);
    ~Engine() override;

    QQuickWindow* view() const { return view_.get(); }
    // The host's window as Qt sees it (a foreign window); null without a host.
    QWindow* hostWindow() const { return host_.get(); }
    QQmlEngine& qmlEngine() const { return *qml_; }
    // How the program's window is shown, as the program reports it.
    AppLifecycle& lifecycle() { return lifecycle_; }
    const ProjectSettings& settings() const { return settings_; }

    // The application's root item, owned by the engine from here on; the first
    // frame is ready once it is in place.
    void attachRoot(QQuickItem* root);

    void setNextFrameCallback(VindrelFrameCallback callback, void* userData);
    void forceRedraw();
    void setMessageHandler(const QString& channel, VindrelMessageHandler handler, void* userData);
    // False when reply is unknown or already answered.
    bool sendReply(VindrelReply* reply, const QByteArray& data);

    void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) override;

  private:
    void frameReady();
    void deliver(const QString& channel, const QByteArray& message, ReplyCallback onReply);

    struct Handler {
        VindrelMessageHandler function = nullptr;
        void* userData = nullptr;
    };

    ProjectSettings settings_;
    AppLifecycle lifecycle_;
    std::unique_ptr<QWindow> host_;
    std::unique_ptr<QQmlEngine> qml_;
    std::unique_ptr<QQuickWindow> view_;
    QPointer<QQuickItem> root_;
    QHash<QString, Handler> handlers_;
    QHash<VindrelReply*, ReplyCallback> pendingReplies_;
    VindrelFrameCallback frameCallback_ = nullptr;
    void* frameUserData_ = nullptr;
    bool rootAttached_ = false;
};

// The C table served by the application library; entry builds the application.
const VindrelEngineApi* engineApi(uint32_t requestedVersion, Engine::Entry entry);

} // namespace vindrel::platform
