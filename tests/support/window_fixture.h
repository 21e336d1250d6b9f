#pragma once
// The window of a window test: a QML engine prepared as the application's, a
// window at a size holding the application root, and what the tests ask of it
// (items by name, the focus, keys, a settled picture). The fixture stands for
// its window: -> and * reach the QQuickWindow, get() its address. The engine
// and the window are made on first use, after the test has registered its QML
// and chosen its language; they go in reverse order, the root item first.
//
// Component tests that show one QML file in a view of their own use showView.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace vindrel::shell {
class AppRootState;
}

namespace vindrel::test {

class WindowFixture {
  public:
    WindowFixture() = default;
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;
    ~WindowFixture();

    QQmlEngine& engine();
    QQuickWindow& window();
    QQuickWindow* get() { return &window(); }
    QQuickWindow* operator->() { return &window(); }
    QQuickWindow& operator*() { return window(); }
    // The application root, null before setAppRoot.
    QQuickItem* root() const { return root_.get(); }
    // What went wrong in the last setAppRoot.
    const QString& error() const { return error_; }

    // The item of the QML file `source`, made with `properties`, in place of
    // any root before, laid into the window at size. False, with the
    // component's errors in error(), when it cannot be made.
    bool setRoot(const QUrl& source, const QVariantMap& properties, QSize size);
    // The application root over state, as setRoot.
    bool setAppRoot(shell::AppRootState* state, QSize size);
    // Shows the window and waits until it is exposed and active (keys reach it).
    bool showActive();
    // setAppRoot, then showActive.
    bool showAppRoot(shell::AppRootState* state, QSize size) {
        return setAppRoot(state, size) && showActive();
    }
    // The window and the root at a new size.
    void resize(QSize size);
    // The root item goes; the window and the engine stay.
    void removeRoot() { root_.reset(); }
    // The root item, the window and the engine go, in that order.
    void reset();

    // The first visible item named `name`, depth first.
    QQuickItem* item(const QString& name);
    // The object name of the item holding the active focus, empty without one.
    QString focusName();
    // The focus is on the item named `name` or inside it.
    bool focusOn(const QString& name);
    void key(Qt::Key key, int times = 1);
    // Types text as key presses, one Latin-1 character each.
    void type(const QString& text);
    // The pointer rests in the bottom-right corner: a control under it would
    // show its hover frame, whatever holds the focus.
    void restPointer();
    // saveSettledShot of the window (window_shot.h).
    bool shot(const QString& name, const std::function<bool()>& settled = {});

  private:
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQuickItem> root_;
    QString error_;
};

// A view of `source` prepared as the application's engine, its root object
// sized to the view, `properties` set before the root is made; shown, and
// exposed on return. Its root object is null, with the errors logged, when the
// component cannot be made.
std::unique_ptr<QQuickView> showView(const QUrl& source, const QVariantMap& properties, QSize size);

} // namespace vindrel::test
