#pragma once
// The home screen reached by keys, as the screens' window tests move about
// it: waiting for home, onto a section tile, and back to home step by step.
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>

namespace vindrel::test {

class HomeNavigation {
  public:
    // depth: how many pages the navigator holds above home.
    HomeNavigation(WindowFixture& window, std::function<int()> depth)
        : window_(window), depth_(std::move(depth)) {}

    // Home shows alone and settled, its section tiles in (at least) one row.
    void waitForHome() {
        QTRY_COMPARE_WITH_TIMEOUT(depth_(), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(itemSettled(window_.item(QStringLiteral("homeScreen"))), 20000);
        // A rebuilt continue row hands the focus back to its card a turn later.
        QTRY_VERIFY_WITH_TIMEOUT(
            !window_.item(QStringLiteral("homeScreen"))->property("cardFocusPending").toBool(),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(window_.item(QStringLiteral("sectionTile3")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(window_.item(QStringLiteral("sectionTile1"))->x() >
                                     window_.item(QStringLiteral("sectionTile0"))->x(),
                                 10000);
    }
    // The section tile that holds the focus, or -1.
    int focusedTile() {
        for (int i = 0; i < 4; ++i)
            if (window_.focusOn(QStringLiteral("sectionTile%1").arg(i)))
                return i;
        return -1;
    }
    // From anywhere on home onto a section tile: down from the header, up
    // from the rows below (a card's "up" goes to its remove button first),
    // then along the row.
    bool toTile(int tile) {
        // Home hands the focus on when its rows come and go; start once it has.
        if (!QTest::qWaitFor([&] { return window_->activeFocusItem() != nullptr; }, 10000))
            return false;
        for (int i = 0; i < 8 && focusedTile() < 0; ++i)
            step(onHeader() ? Qt::Key_Down : Qt::Key_Up);
        // The tiles stand in one row or, in a small window, in two: move by where the
        // wanted tile stands from the focused one.
        for (int i = 0; i < 6 && focusedTile() >= 0 && focusedTile() != tile; ++i)
            step(towards(tile));
        return focusedTile() == tile;
    }
    Qt::Key towards(int tile) {
        QQuickItem* from = window_.item(QStringLiteral("sectionTile%1").arg(focusedTile()));
        QQuickItem* to = window_.item(QStringLiteral("sectionTile%1").arg(tile));
        const QPointF a = from->mapToScene(QPointF(from->width() / 2, from->height() / 2));
        const QPointF b = to->mapToScene(QPointF(to->width() / 2, to->height() / 2));
        if (b.y() < a.y() - from->height() / 2)
            return Qt::Key_Up;
        if (b.y() > a.y() + from->height() / 2)
            return Qt::Key_Down;
        return b.x() < a.x() ? Qt::Key_Left : Qt::Key_Right;
    }
    // One key, then the focus given time to move (it stays put at an edge).
    void step(Qt::Key key) {
        QQuickItem* before = window_->activeFocusItem();
        window_.key(key);
        static_cast<void>(
            QTest::qWaitFor([&] { return window_->activeFocusItem() != before; }, 2000));
    }
    // Back, one step at a time, until home shows.
    void backToHome() {
        for (int i = 0; i < 5 && depth_() > 0; ++i) {
            const int depth = depth_();
            QTRY_VERIFY(window_->activeFocusItem());
            window_.key(Qt::Key_Escape);
            if (!QTest::qWaitFor([&] { return depth_() < depth; }, 2000))
                continue; // the key left a level inside the page
        }
        waitForHome();
    }

    // The focus is on home's header (settings, the provider selector).
    bool onHeader() {
        return window_.focusOn(QStringLiteral("settingsButton")) ||
               window_.focusOn(QStringLiteral("providerSelectorButton"));
    }

  private:
    WindowFixture& window_;
    std::function<int()> depth_;
};

} // namespace vindrel::test
