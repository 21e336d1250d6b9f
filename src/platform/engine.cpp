#include "platform/engine.h"
#include "common/dropped_failure.h"
#include "platform/platform_logging.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTimer>
#include <cstddef>

struct VindrelReply {
    quint64 serial;
};

namespace vindrel::platform {

Engine::Engine(WId host, QSize pixelSize, ProjectSettings settings, Entry entry)
    : settings_(std::move(settings)), qml_(std::make_unique<QQmlEngine>()),
      view_(std::make_unique<QQuickWindow>()) {
    view_->setColor(Qt::black);
    if (host) {
        // Qt's own way to live inside a window it did not make: the view is a
        // visible child from the start and appears when the host shows.
        host_.reset(QWindow::fromWinId(host));
        view_->setParent(host_.get());
        // A host built on Qt is a window of this application: when it becomes
        // active the keys belong to the view (a Win32 host gives the focus to
        // the view's window itself).
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window && window != view_.get() && host_ && window->winId() == host_->winId())
                view_->requestActivate();
        });
    }
    // The host measures in physical pixels, Qt in device-independent ones.
    const QSizeF logical = QSizeF(pixelSize) / view_->devicePixelRatio();
    view_->setGeometry(QRect(QPoint(0, 0), logical.toSize()));
    if (host)
        view_->setVisible(true);
    connect(view_.get(), &QQuickWindow::frameSwapped, this, [this] {
        if (rootAttached_)
            frameReady();
    });
    // The program registers its channel handlers right after creation: the
    // application starts from the event loop so that they are in place.
    QTimer::singleShot(0, this, [this, entry = std::move(entry)] {
        if (entry)
            entry(*this);
    });
}

Engine::~Engine() {
    // Before the application goes: open pages finish what they keep (the
    // player's last position) while the catalog is still open.
    lifecycle_.announceClosing();
    // Replies still pending are dropped: their callers go away with the engine.
    for (auto it = pendingReplies_.begin(); it != pendingReplies_.end(); ++it)
        delete it.key();
    pendingReplies_.clear();
    delete root_.data();
    view_.reset();
    qml_.reset();
    host_.reset();
}

void Engine::attachRoot(QQuickItem* root) {
    delete root_.data();
    root_ = root;
    root->setParentItem(view_->contentItem());
    root->setSize(view_->size());
    connect(view_.get(), &QQuickWindow::widthChanged, root,
            [this, root] { root->setWidth(view_->width()); });
    connect(view_.get(), &QQuickWindow::heightChanged, root,
            [this, root] { root->setHeight(view_->height()); });
    rootAttached_ = true;
    // A window that is not shown yet swaps no frame; the scene is complete
    // once the root is in place, which is what the program waits for.
    QTimer::singleShot(0, this, &Engine::frameReady);
}

void Engine::setNextFrameCallback(VindrelFrameCallback callback, void* userData) {
    frameCallback_ = callback;
    frameUserData_ = userData;
}

void Engine::frameReady() {
    if (!frameCallback_)
        return;
    auto callback = std::exchange(frameCallback_, nullptr);
    callback(std::exchange(frameUserData_, nullptr));
}

void Engine::forceRedraw() {
    view_->update();
}

void Engine::setMessageHandler(const QString& channel, VindrelMessageHandler handler,
                               void* userData) {
    if (handler)
        handlers_.insert(channel, {handler, userData});
    else
        handlers_.remove(channel);
}

void Engine::send(const QString& channel, const QByteArray& message, ReplyCallback onReply) {
    // Always answered later, from the event loop, like a real platform call.
    QMetaObject::invokeMethod(
        this,
        [this, channel, message, onReply = std::move(onReply)]() mutable {
            deliver(channel, message, std::move(onReply));
        },
        Qt::QueuedConnection);
}

void Engine::deliver(const QString& channel, const QByteArray& message, ReplyCallback onReply) {
    const auto handler = handlers_.value(channel);
    if (!handler.function) {
        QMetaObject::invokeMethod(
            this, [onReply = std::move(onReply)] { onReply(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    static quint64 serial = 0;
    auto* reply = new VindrelReply{++serial};
    pendingReplies_.emplace(reply, std::move(onReply));
    handler.function(handler.userData, reinterpret_cast<const uint8_t*>(message.constData()),
                     size_t(message.size()), reply);
}

bool Engine::sendReply(VindrelReply* reply, const QByteArray& data) {
    auto it = pendingReplies_.find(reply);
    if (it == pendingReplies_.end())
        return false;
    ReplyCallback callback = std::move(it.value());
    pendingReplies_.erase(it);
    delete reply;
    QMetaObject::invokeMethod(
        this, [callback = std::move(callback), data] { callback(data); }, Qt::QueuedConnection);
    return true;
}

namespace {

Engine::Entry& registeredEntry() {
    static Engine::Entry entry;
    return entry;
}

// A program without Qt has no application object: the library makes one with
// its first engine and ends it with its last.
std::unique_ptr<QGuiApplication>& ownApplication() {
    static std::unique_ptr<QGuiApplication> app;
    return app;
}
int liveEngines = 0;

bool ensureApplication() {
    if (qGuiApp)
        return true;
    static int argc = 1;
    static char name[] = "vindrel_player";
    static char* argv[] = {name, nullptr};
    try {
        ownApplication() = std::make_unique<QGuiApplication>(argc, argv);
    } catch (...) {
        logDroppedFailure(lcPlatform(), "application object");
        return false;
    }
    return true;
}

Engine* asEngine(VindrelEngine* engine) {
    return reinterpret_cast<Engine*>(engine);
}

VindrelEngine* createViewController(VindrelWindowId parent, int32_t width, int32_t height,
                                    const VindrelProjectSettings* settings) {
    if (width <= 0 || height <= 0 || !ensureApplication())
        return nullptr;
    ProjectSettings project;
    if (settings && settings->struct_size >= sizeof(VindrelProjectSettings)) {
        project.assetsPath = QString::fromUtf8(settings->assets_path ? settings->assets_path : "");
        project.appLibraryPath =
            QString::fromUtf8(settings->app_library_path ? settings->app_library_path : "");
        for (int i = 0; i < settings->argc && settings->argv; ++i)
            project.arguments << QString::fromUtf8(settings->argv[i]);
    }
    try {
        auto* engine =
            new Engine(WId(parent), QSize(width, height), std::move(project), registeredEntry());
        ++liveEngines;
        return reinterpret_cast<VindrelEngine*>(engine);
    } catch (...) {
        logDroppedFailure(lcPlatform(), "engine creation");
        return nullptr;
    }
}

void destroyViewController(VindrelEngine* engine) {
    if (!engine)
        return;
    delete asEngine(engine);
    if (--liveEngines == 0)
        ownApplication().reset();
}

VindrelWindowId viewWindowId(VindrelEngine* engine) {
    return engine ? VindrelWindowId(asEngine(engine)->view()->winId()) : 0;
}

int handleTopLevelMessage(VindrelEngine*, VindrelWindowId, uint32_t, uint64_t, int64_t, int64_t*) {
    // Qt's windows receive their own messages; the host's are its own.
    return 0;
}

void reloadSystemFonts(VindrelEngine* engine) {
    // Qt's platform layer follows the system's fonts itself; the view redraws.
    if (engine)
        asEngine(engine)->forceRedraw();
}

void setNextFrameCallback(VindrelEngine* engine, VindrelFrameCallback callback, void* userData) {
    if (engine)
        asEngine(engine)->setNextFrameCallback(callback, userData);
}

void forceRedraw(VindrelEngine* engine) {
    if (engine)
        asEngine(engine)->forceRedraw();
}

void setMessageHandler(VindrelEngine* engine, const char* channel, VindrelMessageHandler handler,
                       void* userData) {
    if (engine && channel)
        asEngine(engine)->setMessageHandler(QString::fromUtf8(channel), handler, userData);
}

void setLifecycleState(VindrelEngine* engine, uint32_t state) {
    const std::optional<LifecycleState> known = lifecycleStateFromApi(state);
    if (engine && known)
        asEngine(engine)->lifecycle().setState(*known);
}

void sendReply(VindrelEngine* engine, VindrelReply* reply, const uint8_t* data, size_t size) {
    if (!engine || !reply)
        return;
    asEngine(engine)->sendReply(
        reply, QByteArray(reinterpret_cast<const char*>(data), data ? qsizetype(size) : 0));
}

const VindrelEngineApi kApi = {
    sizeof(VindrelEngineApi),
    VINDREL_ENGINE_API_VERSION,
    createViewController,
    destroyViewController,
    viewWindowId,
    setNextFrameCallback,
    forceRedraw,
    handleTopLevelMessage,
    reloadSystemFonts,
    setMessageHandler,
    sendReply,
    setLifecycleState,
};

// What a program of version 2 knows: the same functions up to send_reply.
const VindrelEngineApi kApiVersion2 = [] {
    VindrelEngineApi api = kApi;
    api.struct_size = offsetof(VindrelEngineApi, set_lifecycle_state);
    api.version = 2;
    api.set_lifecycle_state = nullptr;
    return api;
}();

} // namespace

const VindrelEngineApi* engineApi(uint32_t requestedVersion, Engine::Entry entry) {
    static_assert(VINDREL_ENGINE_API_OLDEST_VERSION == 2, "one table per version served");
    if (requestedVersion != VINDREL_ENGINE_API_VERSION && requestedVersion != 2)
        return nullptr;
    registeredEntry() = std::move(entry);
    return requestedVersion == 2 ? &kApiVersion2 : &kApi;
}

} // namespace vindrel::platform
