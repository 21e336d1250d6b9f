#include "platform/dpad_navigation.h"

#include "platform/focus_highlight.h"

#include <QMetaMethod>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <limits>

Q_IMPORT_QML_PLUGIN(Vindrel_PlatformPlugin)

namespace vindrel::platform {

namespace {

// Margin kept between a focused control and the edge of a scrolled viewport.
constexpr qreal kScrollMargin = 16;
// QQuickItemView::PositionMode Contain.
constexpr int kPositionContain = 4;

const QHash<QString, DpadIntent>& intentNames() {
    static const QHash<QString, DpadIntent> names = {
        {QStringLiteral("up"), DpadIntent::up},
        {QStringLiteral("down"), DpadIntent::down},
        {QStringLiteral("left"), DpadIntent::left},
        {QStringLiteral("right"), DpadIntent::right},
        {QStringLiteral("select"), DpadIntent::select},
        {QStringLiteral("back"), DpadIntent::back},
        {QStringLiteral("menu"), DpadIntent::menu},
    };
    return names;
}

bool hasInvokable(QObject* object, const char* signature) {
    return object->metaObject()->indexOfMethod(signature) >= 0;
}

bool isItemView(QQuickItem* item) {
    return item->inherits("QQuickItemView");
}

bool isAncestor(QQuickItem* ancestor, QQuickItem* item) {
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (p == ancestor)
            return true;
    return false;
}

} // namespace

DpadNavigationRoot::DpadNavigationRoot(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemIsFocusScope);
    setFocus(true);
    setAcceptedMouseButtons(Qt::NoButton);
    FocusHighlight::instance();
}

// The window's focus moves again while the item part of this object is taken
// down (its children leave the scene): by then this is no navigation root.
DpadNavigationRoot::~DpadNavigationRoot() {
    QObject::disconnect(focusConnection_);
}

void DpadNavigationRoot::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemSceneChange) {
        QObject::disconnect(focusConnection_);
        if (data.window) {
            // Whatever moved the focus (a list's own keys, a tab, a click),
            // the focused control comes into view.
            focusConnection_ =
                connect(data.window, &QQuickWindow::activeFocusItemChanged, this, [this] {
                    if (QQuickItem* item = focusedItem())
                        scrollIntoView(item);
                });
        }
    }
    QQuickItem::itemChange(change, data);
}

void DpadNavigationRoot::setKeyMap(const QVariantMap& map) {
    keyMap_ = map;
    intents_.clear();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const DpadIntent intent = intentNames().value(it.key(), DpadIntent::none);
        if (intent == DpadIntent::none)
            continue;
        for (const QVariant& key : it.value().toList())
            intents_.insert(key.toInt(), intent);
    }
    emit keyMapChanged();
}

void DpadNavigationRoot::setBackHandler(const QJSValue& handler) {
    backHandler_ = handler;
    emit backHandlerChanged();
}

QQuickItem* DpadNavigationRoot::focusedItem() const {
    QQuickItem* item = window() ? window()->activeFocusItem() : nullptr;
    if (item == this || !isAncestor(const_cast<DpadNavigationRoot*>(this), item))
        return nullptr;
    return item;
}

void DpadNavigationRoot::keyPressEvent(QKeyEvent* event) {
    const DpadIntent intent = intentFor(event->key());
    switch (intent) {
    case DpadIntent::up:
        moveFocus(Up);
        break;
    case DpadIntent::down:
        moveFocus(Down);
        break;
    case DpadIntent::left:
        moveFocus(Left);
        break;
    case DpadIntent::right:
        moveFocus(Right);
        break;
    case DpadIntent::select:
        if (event->isAutoRepeat() || !activate(focusedItem())) {
            event->ignore();
            return;
        }
        break;
    case DpadIntent::back:
        if (event->isAutoRepeat())
            break;
        handleBack();
        break;
    case DpadIntent::menu: {
        QQuickItem* item = focusedItem();
        for (QQuickItem* p = item; p && p != this; p = p->parentItem()) {
            if (hasInvokable(p, "openMenu()")) {
                QMetaObject::invokeMethod(p, "openMenu");
                break;
            }
        }
        emit menuRequested(item);
        break;
    }
    case DpadIntent::none:
        event->ignore();
        return;
    }
    event->accept();
}

bool DpadNavigationRoot::activate(QQuickItem* item) {
    // The nearest control that can be activated: our focus frames expose
    // activate(), buttons click().
    for (QQuickItem* p = item; p && p != this; p = p->parentItem()) {
        if (!p->isEnabled())
            return false;
        if (hasInvokable(p, "activate()"))
            return QMetaObject::invokeMethod(p, "activate");
        if (hasInvokable(p, "click()"))
            return QMetaObject::invokeMethod(p, "click");
    }
    return false;
}

bool DpadNavigationRoot::handleBack() {
    bool handled = false;
    if (backHandler_.isCallable()) {
        const QJSValue result = backHandler_.call();
        handled = result.toBool();
    }
    if (!handled)
        emit backUnhandled();
    return handled;
}

QQuickItem* DpadNavigationRoot::scopeOf(QQuickItem* item) const {
    for (QQuickItem* p = item; p && p != this; p = p->parentItem())
        if (p->property("dpadScope").toBool())
            return p;
    return const_cast<DpadNavigationRoot*>(this);
}

void DpadNavigationRoot::collectFocusable(QQuickItem* item, QList<QQuickItem*>& out) const {
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || !child->isEnabled() || child->opacity() <= 0)
            continue;
        if (child->activeFocusOnTab() && child->width() > 0 && child->height() > 0)
            out << child;
        collectFocusable(child, out);
    }
}

QQuickItem* DpadNavigationRoot::candidateFor(QQuickItem* from, Direction direction) const {
    QQuickItem* scope = scopeOf(from);
    // With several scopes shown (a dialog over a page), an unfocused root
    // starts in the last one, which is drawn on top.
    if (!from) {
        QList<QQuickItem*> stack{const_cast<DpadNavigationRoot*>(this)};
        while (!stack.isEmpty()) {
            QQuickItem* item = stack.takeFirst();
            for (QQuickItem* child : item->childItems()) {
                if (!child->isVisible())
                    continue;
                if (child->property("dpadScope").toBool())
                    scope = child;
                stack << child;
            }
        }
    }
    QList<QQuickItem*> items;
    collectFocusable(scope, items);
    items.removeAll(from);

    auto rectOf = [this](QQuickItem* item) {
        return item->mapRectToItem(this, QRectF(0, 0, item->width(), item->height()));
    };

    if (!from) {
        // Nothing focused yet: the first control in reading order.
        QQuickItem* best = nullptr;
        QRectF bestRect;
        for (QQuickItem* item : items) {
            const QRectF r = rectOf(item);
            if (!best || r.top() < bestRect.top() - 0.5 ||
                (qAbs(r.top() - bestRect.top()) <= 0.5 && r.left() < bestRect.left())) {
                best = item;
                bestRect = r;
            }
        }
        return best;
    }

    const QRectF f = rectOf(from);
    const bool vertical = direction == Up || direction == Down;
    QQuickItem* best = nullptr;
    bool bestInBeam = false;
    qreal bestScore = std::numeric_limits<qreal>::max();
    for (QQuickItem* item : items) {
        // Containers of the focused control are not targets.
        if (isAncestor(item, from) || isAncestor(from, item))
            continue;
        const QRectF c = rectOf(item);
        qreal gap = 0; // along the move
        switch (direction) {
        case Up:
            if (!(c.center().y() < f.center().y() && c.top() < f.top()))
                continue;
            gap = f.top() - c.bottom();
            break;
        case Down:
            if (!(c.center().y() > f.center().y() && c.bottom() > f.bottom()))
                continue;
            gap = c.top() - f.bottom();
            break;
        case Left:
            if (!(c.center().x() < f.center().x() && c.left() < f.left()))
                continue;
            gap = f.left() - c.right();
            break;
        case Right:
            if (!(c.center().x() > f.center().x() && c.right() > f.right()))
                continue;
            gap = c.left() - f.right();
            break;
        }
        gap = std::max<qreal>(gap, 0);
        const bool inBeam = vertical ? (c.right() > f.left() && c.left() < f.right())
                                     : (c.bottom() > f.top() && c.top() < f.bottom());
        // Sideways moves stay in their row: at the end of a short row Right
        // has nothing to go to, and the row above is not on the right. Up and
        // down may still leave the column (a top bar over a narrower body).
        if (!vertical && !inBeam)
            continue;
        const qreal offset = vertical ? qAbs(c.center().x() - f.center().x())
                                      : qAbs(c.center().y() - f.center().y());
        // Controls in line with the focused one win over any control off it.
        const qreal score = inBeam ? gap * 1000 + offset : gap + 2 * offset;
        if ((inBeam && !bestInBeam) || (inBeam == bestInBeam && score < bestScore)) {
            best = item;
            bestInBeam = inBeam;
            bestScore = score;
        }
    }
    return best;
}

bool DpadNavigationRoot::moveFocus(Direction direction) {
    QQuickItem* focused = focusedItem();
    // A control that was hidden while it held the focus is no place to start
    // from: the move goes to the first control shown instead.
    if (focused && !focused->isVisible())
        focused = nullptr;
    QQuickItem* from = focused;
    // The focus may sit inside a control (a text field's inner input): move
    // from the focusable control that holds it.
    while (from && !from->activeFocusOnTab() && from->parentItem() && from->parentItem() != this)
        from = from->parentItem();
    // A control kept out of traversal (reached only by its own key, like a
    // card's remove button) is still where the move starts: starting from
    // nothing would send the focus to the first control of the page. A focus
    // scope (a page or a list holding the focus itself) is no such control.
    if (from && !from->activeFocusOnTab()) {
        const bool control = focused && !(focused->flags() & ItemIsFocusScope) &&
                             focused->width() > 0 && focused->height() > 0;
        from = control ? focused : nullptr;
    }
    QQuickItem* target = candidateFor(from, direction);
    if (!target)
        return false;
    focusItem(target);
    return true;
}

void DpadNavigationRoot::focusItem(QQuickItem* item) {
    // A delegate of a list or grid becomes its view's current item, so that
    // the view's own key handling goes on from there.
    for (QQuickItem* p = item->parentItem(); p && p != this; p = p->parentItem()) {
        if (isItemView(p)) {
            auto* content = p->property("contentItem").value<QQuickItem*>();
            if (content) {
                const QPointF centre =
                    item->mapToItem(content, QPointF(item->width() / 2, item->height() / 2));
                int index = -1;
                QMetaObject::invokeMethod(p, "indexAt", Q_RETURN_ARG(int, index),
                                          Q_ARG(qreal, centre.x()), Q_ARG(qreal, centre.y()));
                if (index >= 0)
                    p->setProperty("currentIndex", index);
            }
            break;
        }
    }
    item->forceActiveFocus(Qt::OtherFocusReason);
    scrollIntoView(item);
}

void DpadNavigationRoot::scrollIntoView(QQuickItem* item) {
    if (!item)
        return;
    // What the views around show: the control, or the whole delegate of a
    // list that holds it (a card's name and remaining time below its poster).
    QQuickItem* shown = item;
    for (QQuickItem* p = item->parentItem(); p && p != this; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        if (isItemView(p)) {
            const int index = p->property("currentIndex").toInt();
            if (index >= 0)
                QMetaObject::invokeMethod(p, "positionViewAtIndex", Q_ARG(int, index),
                                          Q_ARG(int, kPositionContain));
            auto* current = p->property("currentItem").value<QQuickItem*>();
            if (current && (current == item || current->isAncestorOf(item)))
                shown = current;
            continue;
        }
        auto* content = p->property("contentItem").value<QQuickItem*>();
        if (!content)
            continue;
        const QRectF own =
            item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const QRectF whole =
            shown->mapRectToItem(content, QRectF(0, 0, shown->width(), shown->height()));
        // A delegate that the view cannot hold whole: the control itself comes first.
        const bool fits = whole.width() + 2 * kScrollMargin <= p->width() &&
                          whole.height() + 2 * kScrollMargin <= p->height();
        const QRectF r = fits ? whole : own;
        auto adjust = [&](const char* posName, const char* sizeName, const char* originName,
                          qreal start, qreal end, qreal viewSize) {
            const qreal pos = p->property(posName).toReal();
            const qreal contentSize = p->property(sizeName).toReal();
            const qreal origin = p->property(originName).toReal();
            qreal next = pos;
            if (start - kScrollMargin < pos)
                next = start - kScrollMargin;
            else if (end + kScrollMargin > pos + viewSize)
                next = end + kScrollMargin - viewSize;
            next = std::clamp(next, origin, std::max(origin, origin + contentSize - viewSize));
            if (!qFuzzyCompare(next + 1, pos + 1))
                p->setProperty(posName, next);
        };
        adjust("contentY", "contentHeight", "originY", r.top(), r.bottom(), p->height());
        adjust("contentX", "contentWidth", "originX", r.left(), r.right(), p->width());
    }
}

// The module's types register themselves when QML imports it; this keeps
// its static plugin in every program that calls it.
void registerPlatformQmlTypes() {}

} // namespace vindrel::platform
