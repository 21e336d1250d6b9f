/*
 * Hosts one QML root item in a real window and drives it with test input. The engine and the
 * window are created on first use, so any method may come first, but keys and focus queries need a
 * root from setRoot and then showActive, because a window has to be active to give an item active
 * focus. Loading another root keeps the engine and window, while reset drops all three, and
 * references taken from engine() or window() before it are then dangling.
 */
#include "support/window_fixture.h"

#include "common/logging_redaction.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include <QQmlComponent>
#include <QTest>

namespace vindrel::test {

// Goes through reset so that the teardown order is the one written there, not the one the member
// declarations would give.
WindowFixture::~WindowFixture() {
    reset();
}

QQmlEngine& WindowFixture::engine() {
    if (!engine_) {
        // As in the application: what Qt and QML print loses its URLs' secrets.
        installRedactingMessageHandler();
        engine_ = std::make_unique<QQmlEngine>();
        shell::prepareQmlEngine(*engine_);
    }
    return *engine_;
}

QQuickWindow& WindowFixture::window() {
    if (!window_)
        window_ = std::make_unique<QQuickWindow>();
    return *window_;
}

bool WindowFixture::setAppRoot(shell::AppRootState* state, QSize size) {
    return setRoot(QUrl(QStringLiteral("qrc:/Vindrel/Shell/Root/AppRoot.qml")),
                   {{QStringLiteral("rootState"), QVariant::fromValue(state)}}, size);
}

// The old root goes first, so after a failure there is no root at all and error_ says why. The
// properties are passed at creation, which lets the QML declare them as required.
bool WindowFixture::setRoot(const QUrl& source, const QVariantMap& properties, QSize size) {
    root_.reset();
    error_.clear();
    QQmlComponent component(&engine(), source);
    // The cast gives null when creation failed and also when the root object is not a visual item.
    root_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    if (!root_) {
        error_ = component.errorString();
        return false;
    }
    window().resize(size);
    // This sets the visual parent only; root_ still owns the item.
    root_->setParentItem(window().contentItem());
    root_->setSize(QSizeF(size));
    return true;
}

bool WindowFixture::showActive() {
    window().show();
    if (!QTest::qWaitForWindowExposed(&window()))
        return false;
    window().requestActivate();
    return QTest::qWaitForWindowActive(&window());
}

void WindowFixture::resize(QSize size) {
    window().resize(size);
    if (root_)
        root_->setSize(QSizeF(size));
}

// Items go before the window that shows them, and the engine last, because the items' bindings and
// contexts depend on it.
void WindowFixture::reset() {
    root_.reset();
    window_.reset();
    engine_.reset();
}

QQuickItem* WindowFixture::item(const QString& name) {
    return findVisibleItem(window().contentItem(), name);
}

// Empty both when nothing has focus and when the focused item has no objectName.
QString WindowFixture::focusName() {
    QQuickItem* focused = window().activeFocusItem();
    return focused ? focused->objectName() : QString();
}

// Walks up the visual parents, so it is also true for a container around the focused item, where
// focusName would give only the innermost name.
bool WindowFixture::focusOn(const QString& name) {
    for (QQuickItem* p = window().activeFocusItem(); p; p = p->parentItem())
        if (p->objectName() == name)
            return true;
    return false;
}

void WindowFixture::key(Qt::Key key, int times) {
    for (int i = 0; i < times; ++i)
        QTest::keyClick(&window(), key);
}

// Takes Latin-1 text: toLatin1 gives 0 for a character outside that range.
void WindowFixture::type(const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(&window(), c.toLatin1());
}

void WindowFixture::restPointer() {
    // The root's size is set at once; the window's follows when the display answers.
    const QSize size = root_ ? root_->size().toSize() : window().size();
    // The last pixel still inside: a 1280x720 root puts the pointer at 1279,719.
    QTest::mouseMove(&window(), QPoint(size.width() - 1, size.height() - 1));
}

bool WindowFixture::shot(const QString& name, const std::function<bool()>& settled) {
    return saveWindowShot(window(), name, settled);
}

// Uses the view's own engine, separate from the fixture's. Load errors and a missed exposure are
// only logged, so the caller gets a view in every case and has to check rootObject() itself.
std::unique_ptr<QQuickView> showView(const QUrl& source, const QVariantMap& properties,
                                     QSize size) {
    auto view = std::make_unique<QQuickView>();
    shell::prepareQmlEngine(*view->engine());
    // Has to come before setSource, which creates the root object with these values.
    view->setInitialProperties(properties);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    view->setSource(source);
    if (!view->rootObject())
        qWarning() << view->errors();
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        qWarning() << "the view of" << source << "was not exposed";
    return view;
}

} // namespace vindrel::test
