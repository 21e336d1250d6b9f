#pragma once
// The program's main window: hosts the engine's view and serves the channels.
#include "platform/engine_api.h"
#include "runner/linux/app_link_handler.h"
#include "runner/linux/channel_handlers.h"

#include <QPointer>
#include <QRect>
#include <QWindow>
#include <functional>
#include <memory>

namespace vindrel::runner {

inline constexpr QSize kInitialSize{1280, 720};
inline constexpr QPoint kInitialPosition{10, 10};

class MainWindow : public QWindow, public FullScreenTarget {
    Q_OBJECT
  public:
    MainWindow(const VindrelEngineApi& api, QString fileVersion);
    ~MainWindow() override;

    // Creates the engine and its view inside the hidden window and installs the
    // channels; the window shows maximized once the first frame is ready.
    bool createEngine(const VindrelProjectSettings& settings);
    // The link the program was started with, for "vindrel/app_links".
    void setLaunchLink(std::optional<QString> link) { appLinks_.setLaunchLink(std::move(link)); }
    // A link given to the program while it runs, handed to the application.
    void pushLink(const QString& link) { appLinks_.pushLink(link); }

    bool isFullScreen() const override { return fullScreen_; }
    void setFullScreen(bool on) override;

    // Called once after the window has been shown for the first frame.
    std::function<void()> onShown;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

  private:
    static void handleWindowMessage(void* self, const uint8_t* message, size_t size,
                                    VindrelReply* reply);
    static void handleDeviceMessage(void* self, const uint8_t* message, size_t size,
                                    VindrelReply* reply);
    static void handleAppLinksMessage(void* self, const uint8_t* message, size_t size,
                                      VindrelReply* reply);
    static void firstFrame(void* self);
    void reply(VindrelReply* reply, const QByteArray& data);
    void reportLifecycle(QWindow::Visibility visibility);

    const VindrelEngineApi& api_;
    QString fileVersion_;
    AppLinkHandler appLinks_;
    VindrelEngine* engine_ = nullptr;
    // The engine's view as seen through its native id (a foreign window).
    std::unique_ptr<QWindow> view_;
    bool fullScreen_ = false;
    bool shownOnce_ = false;
    // The window has been on the screen since its first frame.
    bool exposedOnce_ = false;
    uint32_t reportedLifecycle_ = VINDREL_LIFECYCLE_RESUMED;
    Qt::WindowStates savedState_;
    QRect savedGeometry_;
};

} // namespace vindrel::runner
