#pragma once
// D-pad focus navigation: the root item that turns the key map's intents into
// focus moves, activation, the back callback and the context menu.
//
// - Focusable controls are the visible, enabled items with activeFocusOnTab;
//   a control kept out of traversal simply leaves it false.
// - A control that handles a key itself (Keys.onPressed, a text field's cursor,
//   a ListView or GridView moving its current item) accepts it; keys it leaves
//   unaccepted reach the root, so lists move within themselves and pass the
//   key on at their edge.
// - Moves stay inside the nearest enclosing item with a property
//   "dpadScope: true" (a dialog or page), else inside the root; so do Tab and
//   Backtab, in Qt's own tab order.
// - Sideways moves stay in their row: a grid view passes Left and Right on
//   to the root where its own move would leave the row (Right at a row's
//   end would take its next row).
// - The focused control is scrolled into view in every enclosing Flickable,
//   also when a layout moves it (rows arriving above it on a page that opens).
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vindrel::platform {

enum class DpadIntent { none, up, down, left, right, select, back, menu };

class DpadNavigationRoot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // intent name ("up", "down", "left", "right", "select", "back", "menu")
    // -> list of Qt key codes.
    Q_PROPERTY(QVariantMap keyMap READ keyMap WRITE setKeyMap NOTIFY keyMapChanged)
    // Called for the back intent; returns whether it handled the key.
    Q_PROPERTY(QJSValue backHandler READ backHandler WRITE setBackHandler NOTIFY backHandlerChanged)
  public:
    enum Direction { Up, Down, Left, Right };
    Q_ENUM(Direction)

    explicit DpadNavigationRoot(QQuickItem* parent = nullptr);
    ~DpadNavigationRoot() override;

    QVariantMap keyMap() const { return keyMap_; }
    void setKeyMap(const QVariantMap& map);
    QJSValue backHandler() const { return backHandler_; }
    void setBackHandler(const QJSValue& handler);

    DpadIntent intentFor(int key) const { return intents_.value(key, DpadIntent::none); }

    // Moves the focus one step; false when there is nothing in that direction.
    Q_INVOKABLE bool moveFocus(Direction direction);
    // Scrolls every Flickable around item so that item is visible.
    Q_INVOKABLE void scrollIntoView(QQuickItem* item);
    // The control that a move in direction from `from` would focus, or none.
    QQuickItem* candidateFor(QQuickItem* from, Direction direction) const;

  signals:
    void keyMapChanged();
    void backHandlerChanged();
    // The back intent that the back handler did not handle. The application
    // stays as it is.
    void backUnhandled();
    void menuRequested(QQuickItem* item);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool moveByTab(bool forward);
    bool sidewaysLeavesRow(QQuickItem* grid, Direction direction) const;
    void onFocusChanged();
    void keepFocusInView();
    QQuickItem* focusedItem() const;
    QQuickItem* scopeOf(QQuickItem* item) const;
    void collectFocusable(QQuickItem* item, QList<QQuickItem*>& out) const;
    bool activate(QQuickItem* item);
    bool handleBack();
    void focusItem(QQuickItem* item);

    QVariantMap keyMap_;
    QHash<int, DpadIntent> intents_;
    QJSValue backHandler_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection focusConnection_;
    QMetaObject::Connection frameConnection_;
    // Where the focused control lay in its scrolled content when it was last
    // brought into view; a layout that moves it brings it in again.
    QPointer<QQuickItem> placed_;
    QRectF placedAt_;
};

// Makes the QML module Vindrel.Platform 1.0 (DpadNavigationRoot and the
// FocusHighlight singleton) available; call before loading a page.
void registerPlatformQmlTypes();

} // namespace vindrel::platform
