#include "runner/linux/main_window.h"

#include <QResizeEvent>
#include <QTimer>

namespace vindrel::runner {

MainWindow::MainWindow(const VindrelEngineApi& api, QString fileVersion)
    : api_(api), fileVersion_(std::move(fileVersion)) {
    setTitle(QStringLiteral("Vindrel Player"));
    setGeometry(QRect(kInitialPosition, kInitialSize));
    // The view inside does not see this window minimised or hidden: the
    // application learns it from here.
    connect(this, &QWindow::visibilityChanged, this, &MainWindow::reportLifecycle);
}

MainWindow::~MainWindow() {
    // Destroying the window hides it: nobody is left to hear about it.
    disconnect(this, &QWindow::visibilityChanged, this, &MainWindow::reportLifecycle);
    if (engine_) {
        // The channels go first, then the engine, which owns the view. A held
        // call gets its answer while the engine can still take it.
        appLinks_.release();
        api_.set_message_handler(engine_, kWindowChannel.toUtf8().constData(), nullptr, nullptr);
        api_.set_message_handler(engine_, kDeviceCapabilitiesChannel.toUtf8().constData(), nullptr,
                                 nullptr);
        api_.set_message_handler(engine_, kAppLinksChannel.toUtf8().constData(), nullptr, nullptr);
        view_.reset();
        api_.destroy_view_controller(std::exchange(engine_, nullptr));
    }
}

void MainWindow::reportLifecycle(QWindow::Visibility visibility) {
    // Before the first frame the window is hidden on purpose: the application
    // starts as shown.
    if (!engine_ || !shownOnce_)
        return;
    // A window system may take the window off the screen without minimising
    // it (an unmap from outside): its visibility stays as it was, but a window
    // that is no longer exposed is hidden all the same.
    const bool offScreen = exposedOnce_ && !isExposed();
    const uint32_t state =
        visibility == QWindow::Hidden || visibility == QWindow::Minimized || offScreen
            ? VINDREL_LIFECYCLE_HIDDEN
            : VINDREL_LIFECYCLE_RESUMED;
    if (state == reportedLifecycle_)
        return;
    reportedLifecycle_ = state;
    api_.set_lifecycle_state(engine_, state);
}

bool MainWindow::createEngine(const VindrelProjectSettings& settings) {
    // The engine measures in physical pixels, Qt's windows in logical ones.
    const QSize pixels = (QSizeF(size()) * devicePixelRatio()).toSize();
    engine_ = api_.create_view_controller(VindrelWindowId(winId()), pixels.width(), pixels.height(),
                                          &settings);
    if (!engine_)
        return false;
    const VindrelWindowId id = api_.view_window_id(engine_);
    if (!id)
        return false;
    // Embedded by its native id, as any host without Qt would.
    view_.reset(QWindow::fromWinId(WId(id)));
    view_->setParent(this);
    view_->setGeometry(QRect(QPoint(0, 0), size()));
    api_.set_message_handler(engine_, kWindowChannel.toUtf8().constData(),
                             &MainWindow::handleWindowMessage, this);
    api_.set_message_handler(engine_, kDeviceCapabilitiesChannel.toUtf8().constData(),
                             &MainWindow::handleDeviceMessage, this);
    api_.set_message_handler(engine_, kAppLinksChannel.toUtf8().constData(),
                             &MainWindow::handleAppLinksMessage, this);
    api_.set_next_frame_callback(engine_, &MainWindow::firstFrame, this);
    return true;
}

void MainWindow::firstFrame(void* self) {
    auto* window = static_cast<MainWindow*>(self);
    window->shownOnce_ = true;
    window->showMaximized();
    // The view shows together with its window; the engine hands it the keys
    // once the window is active.
    if (window->view_)
        window->view_->setVisible(true);
    window->requestActivate();
    if (window->onShown)
        window->onShown();
}

void MainWindow::setFullScreen(bool on) {
    if (on == fullScreen_)
        return;
    fullScreen_ = on;
    if (on) {
        savedState_ = windowStates();
        savedGeometry_ = geometry();
        showFullScreen();
    } else if (savedState_ & Qt::WindowMaximized) {
        showMaximized();
    } else {
        showNormal();
        setGeometry(savedGeometry_);
    }
    if (engine_)
        api_.force_redraw(engine_);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    if (view_)
        view_->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWindow::resizeEvent(event);
}

void MainWindow::exposeEvent(QExposeEvent* event) {
    QWindow::exposeEvent(event);
    if (shownOnce_ && isExposed())
        exposedOnce_ = true;
    reportLifecycle(visibility());
}

void MainWindow::reply(VindrelReply* reply, const QByteArray& data) {
    api_.send_reply(engine_, reply, reinterpret_cast<const uint8_t*>(data.constData()),
                    size_t(data.size()));
}

void MainWindow::handleWindowMessage(void* self, const uint8_t* message, size_t size,
                                     VindrelReply* reply) {
    auto* window = static_cast<MainWindow*>(self);
    const QByteArray raw(reinterpret_cast<const char*>(message), qsizetype(size));
    window->reply(reply, serveRawCall(raw, [window](const platform::MethodCall& call) {
                      return handleWindowChannelCall(call, window);
                  }));
}

void MainWindow::handleDeviceMessage(void* self, const uint8_t* message, size_t size,
                                     VindrelReply* reply) {
    auto* window = static_cast<MainWindow*>(self);
    const QByteArray raw(reinterpret_cast<const char*>(message), qsizetype(size));
    window->reply(reply, serveRawCall(raw, [window](const platform::MethodCall& call) {
                      return handleDeviceCapabilitiesCall(call, window->fileVersion_);
                  }));
}

void MainWindow::handleAppLinksMessage(void* self, const uint8_t* message, size_t size,
                                       VindrelReply* reply) {
    auto* window = static_cast<MainWindow*>(self);
    const QByteArray raw(reinterpret_cast<const char*>(message), qsizetype(size));
    platform::MethodCall call;
    try {
        call = platform::decodeMethodCall(raw);
    } catch (const std::exception&) {
        window->reply(reply, platform::encodeReply(
                                 platform::MethodReply::error(QStringLiteral("invalid_message"))));
        return;
    }
    // "nextCall" is answered later, when a link arrives.
    window->appLinks_.serve(call, [window, reply](const platform::MethodReply& answer) {
        window->reply(reply, platform::encodeReply(answer));
    });
}

} // namespace vindrel::runner
