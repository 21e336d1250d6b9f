// The provider screens in a real window at 1280 x 720, driven by the keyboard
// alone, against the local fixture provider over 127.0.0.1: add an Xtream
// provider through the form, add an M3U provider with its guide, switch
// between them from the selector, fail to add with a wrong password and with
// a closed port, delete one. Screenshots of the home screen and the form go
// to build/screenshots/.
#include "catalog/service/catalog_service.h"
#include "catalog/service/saved_provider_store.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "platform/secure_store.h"
#include "screens/add_provider_form_model.h"
#include "screens/home_screen_model.h"
#include "screens/provider_manager_model.h"
#include "screens/qml_registration.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "shell/session/app_catalog_session.h"
#include "support/app_root_window.h"
#include "support/gate.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QtGui/private/qinputmethod_p.h>
#include <qpa/qplatforminputcontext.h>

using namespace vindrel;
using namespace vindrel::shell;
using catalog::SavedProvider;

namespace {

// Searches depth first through childItems(), so it follows the visual tree and the first match
// wins when a name occurs twice. isVisible() also reflects the parents, so an item on a hidden
// page is not found and a null result means "not on screen now". Tests use that to check that
// something is gone.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Shown at full opacity: a page that is still fading in offers no controls
// to the D-pad yet.
bool isInside(QQuickItem* item, QQuickItem* ancestor) {
    // The walk starts at the item itself, so an item counts as inside itself. A null item ends the
    // loop at once, and a null ancestor never matches because the loop stops before p becomes
    // null. Both give false, so a control that is not on screen never seems to hold the focus.
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p == ancestor)
            return true;
    return false;
}

// Keeps the order of the list, so comparing the result also checks the order in which providers
// are saved.
QStringList names(const QList<SavedProvider>& list) {
    QStringList out;
    for (const auto& p : list)
        out << p.name;
    return out;
}

// The platform's on-screen keyboard, as the input method sees it.
class KeyboardStandIn final : public QPlatformInputContext {
  public:
    // Counts the requests to hide, not only the changes from shown to hidden. The drag test needs
    // this to stay 0 while keys move the focus and to rise once a drag begins.
    int hides = 0;
    bool isValid() const override { return true; }
    void showInputPanel() override {
        // The flag changes before the signal goes out, because whoever reacts to the signal reads
        // the new state back through isInputPanelVisible(). The same order holds in
        // hideInputPanel().
        shown_ = true;
        emitInputPanelVisibleChanged();
    }
    void hideInputPanel() override {
        ++hides;
        shown_ = false;
        emitInputPanelVisibleChanged();
    }
    bool isInputPanelVisible() const override { return shown_; }

  private:
    bool shown_ = false;
};

// Listening on port 0 lets the system pick a free port. The number has to be read before close(),
// since a server that is not listening reports 0. With the server closed again, a connection to
// that port is refused as long as nothing else takes it.
int closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// Qt Test runs the private slots in declaration order, and these build on each other. The first
// adds "Casa", the second "Lista", the third makes "Casa" active again, and the later ones rely on
// that pair until the two delete tests remove them. Moving a slot, or running one alone, changes
// the state it starts from. Tests that open the manager begin and end on the home screen, and
// those that resize for the form go back to 1280 x 720 for the next one.
class ProviderScreensWindowTest : public QObject {
    Q_OBJECT

    test::AppRootWindow rig_;
    // References into rig_, which therefore has to be declared above them: members are initialised
    // in declaration order.
    test::WindowFixture& window_ = rig_.window;
    // A reference to the rig's pointer and not a copy of it, so root_ shows whatever rig_.root
    // holds at the moment a test reads it.
    AppRootState*& root_ = rig_.root;
    QString base_;
    // Progress messages and overlay titles collect here from the two connections made in
    // initTestCase(). They run on across tests, so a test that compares them as a whole clears
    // them before it triggers the action.
    QStringList progress_;
    QStringList overlayTitles_;

    // Looks the item up afresh on each call and gives null when it is not shown. Inside the QTRY
    // macros this matters, because the expression is evaluated again on each try and so finds a
    // page or delegate created in the meantime.
    QQuickItem* item(const QString& name) { return findItem(window_->contentItem(), name); }
    void waitShown(const QString& name) {
        // The helpers that check something return void, because by default the QTest macros leave
        // the enclosing function with a plain return. The limit of 20 seconds replaces the macro's
        // usual 5.
        QTRY_VERIFY_WITH_TIMEOUT(test::itemSettled(item(name)), 20000);
    }
    QString focusName() { return window_.focusName(); }
    bool focusInside(const QString& name) {
        return isInside(window_->activeFocusItem(), item(name));
    }
    void key(Qt::Key k, int times = 1) { window_.key(k, times); }
    void type(const QString& text) { window_.type(text); }
    QList<SavedProvider> stored() {
        // A new store over the rig's storage reads what was really saved, independent of the list
        // the session keeps in memory. Tests compare both where they have to agree.
        catalog::SavedProviderStore store(*rig_.store);
        return waitForTask(store.loadAll(test::AppRootWindow::kProfile));
    }
    QStringList tileSubtitles() {
        QStringList out;
        // The result has four entries whatever is on screen, with an empty string for a missing
        // tile or subtitle. Callers can therefore use first() and at(3) while the page is still
        // building, and a QTRY comparison just tries again.
        for (int i = 0; i < 4; ++i) {
            QQuickItem* tile = item(QStringLiteral("sectionTile%1").arg(i));
            QQuickItem* subtitle =
                tile ? findItem(tile, QStringLiteral("sectionSubtitle")) : nullptr;
            out << (subtitle ? subtitle->property("text").toString() : QString());
        }
        return out;
    }
    QStringList expectedSubtitles() {
        // Formats the counts loaded from the active catalog in the order of the tiles: live,
        // films, series, favourites. Comparing this with tileSubtitles() checks the tiles against
        // the database without fixing each number in the test.
        const catalog::HomeCounts c =
            waitForTask(root_->session()->catalogService().dashboard().loadHomeCounts());
        return {screens::formatCount(c.live, "canal", "canales"),
                screens::formatCount(c.vod, "película", "películas"),
                screens::formatCount(c.series, "serie", "series"),
                screens::formatCount(c.favorites, "guardado", "guardados")};
    }
    // Once focus frames and fades have come to rest.
    void screenshot(const QString& name) {
        const QImage image = test::saveSettledShot(*window_, name);
        QVERIFY(!image.isNull());
        // The exact size ties this helper to the full window. Tests of a narrower layout take
        // their picture with shot().
        QCOMPARE(image.size(), QSize(1280, 720));
    }
    void resizeTo(int width) {
        window_.resize(QSize(width, 720));
        // The window's width is only waited for while the home screen is shown. Otherwise width is
        // compared with itself and passes at once, and the caller polls the layout property it is
        // interested in. The height is set to 720 each time.
        QTRY_COMPARE(item(QStringLiteral("homeScreen")) ? window_->width() : width, width);
    }
    void shot(const QString& name) { QVERIFY(window_.shot(name)); }
    bool highlighted(const QString& name) {
        QQuickItem* i = item(name);
        return i && i->property("highlighted").toBool();
    }
    void waitForHome() {
        // Depth 0 comes first: it means that the overlay, the form and the manager have all left
        // the navigator. Only then is the home screen awaited, and after it the section tiles'
        // area. The long limit covers a whole catalog download when this follows an add or a
        // switch.
        QTRY_COMPARE_WITH_TIMEOUT(root_->navigator()->depth(), 0, 20000);
        waitShown("homeScreen");
        QTRY_VERIFY(item("sectionArea"));
    }
    // From the home screen: open the selector's menu and choose an entry.
    void chooseFromMenu(const QString& value) {
        // A single Up has to be enough, so the focus must be in the row right below the selector.
        // When the selector already has the focus, no key is sent that could move it away.
        if (!focusInside("providerSelectorButton"))
            key(Qt::Key_Up);
        QTRY_COMPARE(focusName(), QStringLiteral("providerSelectorButton"));
        key(Qt::Key_Return);
        waitShown("providerMenu");
        // Which entry has the focus when the menu opens is not assumed: the search goes down up to
        // six steps, then up to six steps back. Both loops stop at the wanted entry, and the bound
        // makes a missing entry end in the comparison below instead of looping on.
        for (int i = 0; i < 6 && focusName() != "menuEntry_" + value; ++i)
            key(Qt::Key_Down);
        for (int i = 0; i < 6 && focusName() != "menuEntry_" + value; ++i)
            key(Qt::Key_Up);
        QCOMPARE(focusName(), "menuEntry_" + value);
        // The entry's row tile follows the entry's focus.
        QVERIFY(findItem(item("menuEntry_" + value), "menuEntryTile")
                    ->property("highlighted")
                    .toBool());
        key(Qt::Key_Return);
    }
    void openFormFromManager() {
        waitShown("providerManagerScreen");
        // Relies on the manager opening with the focus on this button, also when saved providers
        // are listed above it. Return is sent only once the focus has arrived, since a key sent
        // earlier would go to another control.
        QTRY_COMPARE(focusName(), QStringLiteral("addManuallyButton"));
        key(Qt::Key_Return);
        waitShown("addProviderForm");
        // The form is ready for typing only when the label field has the focus, and that is where
        // fillXtream() and the other callers start.
        QTRY_VERIFY(focusInside("labelFieldInput"));
    }
    void fillXtream(const QString& label, const QString& server, const QString& password) {
        // Needs a fresh form in the Xtream kind with the focus in the label field. Return leads
        // through label, server, user and password, and each stop is checked before typing so that
        // no text lands in the wrong field. The user is always "demo". The helper ends on the
        // submit button without pressing it, which lets the caller take a picture first.
        type(label);
        key(Qt::Key_Return);
        QVERIFY(focusInside("serverFieldInput"));
        type(server);
        key(Qt::Key_Return);
        QVERIFY(focusInside("userFieldInput"));
        type("demo");
        key(Qt::Key_Return);
        QVERIFY(focusInside("passwordFieldInput"));
        type(password);
        key(Qt::Key_Return);
        // The action key of the last field only moves to the button.
        QCOMPARE(focusName(), QStringLiteral("submitButton"));
        QVERIFY(item("addProviderForm"));
    }

  private slots:
    void initTestCase() {
        // Set before the screens are created, since the tests compare the Spanish texts literally.
        appLanguageNotifier().setValue(AppLanguage::es);
        rig_.provider.addRoutes(fixture::addAllRoutes);
        rig_.provider.start();
        base_ = QString::fromStdString(rig_.provider.baseUrl());

        // Has to come before the connections, which reach the session and the navigator through
        // root_. The window is shown only after them, so nothing announced from then on is missed.
        rig_.make();
        connect(root_->session()->progressNotifier(), &CatalogProgressNotifier::changed, this,
                [this] { progress_ << root_->session()->progressNotifier()->message(); });
        // The signal comes for pages that close as well as for those that open, and top() can be
        // null, so the title is noted only when the connect overlay is on top. A list with exactly
        // one title then shows that the overlay came up once, for the expected provider.
        connect(root_->navigator(), &Navigator::depthChanged, this, [this] {
            const Navigator::Route* top = root_->navigator()->top();
            if (top && top->source == ProviderSessionState::kConnectOverlaySource)
                overlayTitles_ << top->properties.value("title").toString();
        });

        // A failure here makes Qt Test skip the test functions, and the message carries the
        // window's own error text.
        QVERIFY2(rig_.show(), qPrintable(window_.error()));
    }

    // Runs after the last test while the rest of rig_ still exists, so the window goes before the
    // things its screens work with.
    void cleanupTestCase() { window_.reset(); }

    void addXtreamWithTheKeyboard() {
        waitForHome();
        QVERIFY(item("addProviderCard"));
        QTRY_COMPARE(focusName(), QStringLiteral("addProviderButton"));
        key(Qt::Key_Return);
        openFormFromManager();
        fillXtream("Casa", base_, "demo");
        screenshot("add_provider_form.png");

        key(Qt::Key_Return);
        // The overlay is looked for before the home screen, because it shows only while the
        // provider is loading.
        QTRY_VERIFY(item("connectOverlay"));
        waitForHome();
        QCOMPARE(overlayTitles_, QStringList{QStringLiteral("Cargando «Casa»")});
        // Only the first and last messages have a fixed place; those in between are searched for
        // anywhere in the list. The 500 elements reported for the films are the same 500 that the
        // second tile shows below.
        QCOMPARE(progress_.first(), QStringLiteral("Conectando con tu proveedor"));
        QVERIFY(progress_.contains(QStringLiteral("Descargando canales de TV en directo")));
        QVERIFY(progress_.contains(QStringLiteral("películas listo (500 elementos)")));
        QCOMPARE(progress_.last(), QStringLiteral("Catálogo completo y guardado"));

        QTRY_COMPARE(tileSubtitles(),
                     (QStringList{"200 canales", "500 películas", "100 series", "0 guardados"}));
        // With a provider active the tiles take their lower height at once.
        QTRY_COMPARE(item("sectionTile0")->height(), 150.0);
        QCOMPARE(item("providerSelectorText")->property("text").toString(), QStringLiteral("Casa"));
        QVERIFY(item("continueWatchingRow"));
        // Shows that the provider was written to storage and not only added to the running
        // session.
        QCOMPARE(names(stored()), QStringList{"Casa"});
        screenshot("home_screen.png");
    }

    void addM3uWithItsGuide() {
        // The messages and the title from adding "Casa" are still in the lists and would satisfy
        // or spoil the checks below.
        progress_.clear();
        overlayTitles_.clear();
        chooseFromMenu("__add_source__");
        openFormFromManager();
        type("Lista");
        key(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("kindXtream"));
        // Moving along the kind switch only moves the focus. The kind changes with Return, and
        // then the playlist field takes the place of the server field.
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("kindM3u"));
        key(Qt::Key_Return);
        QTRY_VERIFY(item("playlistField"));
        QVERIFY(!item("serverField"));
        // Back to the label, to check that the action key now leads to the first field of the
        // chosen kind, the playlist, and no longer to the server.
        key(Qt::Key_Up);
        QVERIFY(focusInside("labelFieldInput"));
        key(Qt::Key_Return);
        QVERIFY(focusInside("playlistFieldInput"));
        // The request for 100 entries gives the "100 elementos" message further down, while the
        // first tile shows 80 channels: the other 20 are not live channels.
        type(base_ + "/playlist.m3u?entries=100");
        key(Qt::Key_Return);
        QVERIFY(focusInside("guideFieldInput"));
        type(base_ + "/guide.xml.gz?channels=10");
        key(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("submitButton"));
        key(Qt::Key_Return);

        waitForHome();
        QCOMPARE(overlayTitles_, QStringList{QStringLiteral("Cargando «Lista»")});
        QVERIFY(progress_.contains(QStringLiteral("Descargando la lista M3U")));
        QVERIFY(progress_.contains(QStringLiteral("Lista M3U preparada (100 elementos)")));
        QTRY_COMPARE(item("providerSelectorText")->property("text").toString(),
                     QStringLiteral("Lista"));
        QTRY_COMPARE(tileSubtitles(), expectedSubtitles());
        QCOMPARE(tileSubtitles().first(), QStringLiteral("80 canales"));
        // The new provider comes after the existing one. Later tests depend on this order when
        // they take "Casa" with first() and "Lista" with at(1).
        QCOMPARE(names(stored()), (QStringList{"Casa", "Lista"}));
    }

    void switchFromTheSelector() {
        overlayTitles_.clear();
        // For a saved provider the menu entry's value is its id, so the id read here also gives
        // the name of the entry to choose.
        const QString casaId = root_->session()->providers().first().id;
        chooseFromMenu(casaId);
        waitForHome();
        QCOMPARE(overlayTitles_, QStringList{QStringLiteral("Cargando «Casa»")});
        QTRY_COMPARE(item("providerSelectorText")->property("text").toString(),
                     QStringLiteral("Casa"));
        // The channel count goes from the 80 of "Lista" back to the 200 of "Casa", which shows
        // that the catalog changed along with the name in the selector.
        QTRY_COMPARE(tileSubtitles().first(), QStringLiteral("200 canales"));
        QCOMPARE(root_->session()->activeProvider()->id, casaId);
    }

    // The eye button inside the password field is reached with Right at the end of
    // the text (or from the empty field), and left again with Left.
    void passwordEyeWithArrows() {
        chooseFromMenu("__manage_sources__");
        openFormFromManager();
        // The model is a QObject child of the form's item, so findChild() reaches it where
        // findItem(), which sees only visual items, could not. Reading it lets the test check the
        // obscured state apart from how the field looks.
        auto* form = item("addProviderForm")
                         ->findChild<screens::AddProviderFormModel*>("addProviderFormModel");
        QVERIFY(form);
        type("Ojo");
        key(Qt::Key_Return);
        QVERIFY(focusInside("serverFieldInput"));
        key(Qt::Key_Right); // nothing beside the server field: the focus stays
        QVERIFY(focusInside("serverFieldInput"));
        key(Qt::Key_Down);
        QVERIFY(focusInside("userFieldInput"));
        key(Qt::Key_Return);
        QVERIFY(focusInside("passwordFieldInput"));

        // In an empty field the cursor is at the start and at the end at once, so the first Right
        // already leaves for the eye.
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("passwordFieldEye"));
        QVERIFY(highlighted("passwordFieldEye"));
        key(Qt::Key_Left);
        QVERIFY(focusInside("passwordFieldInput"));
        // After typing "ab" the cursor is at position 2. Left takes it to 1, the next Right back
        // to 2 and still inside the field, and only a further Right goes on to the eye.
        type("ab");
        key(Qt::Key_Left);
        key(Qt::Key_Right); // back to the end of the text, still in it
        QVERIFY(focusInside("passwordFieldInput"));
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("passwordFieldEye"));
        QVERIFY(form->obscurePassword());
        key(Qt::Key_Return);
        QTRY_VERIFY(!form->obscurePassword());
        // Showing the password must neither move the focus nor lose the text, so both are checked
        // after the switch.
        QCOMPARE(focusName(), QStringLiteral("passwordFieldEye"));
        QCOMPARE(item("passwordFieldInput")->property("text").toString(), QStringLiteral("ab"));
        shot("add_provider_form_eye.png");
        key(Qt::Key_Return);
        QTRY_VERIFY(form->obscurePassword());
        key(Qt::Key_Left);
        QVERIFY(focusInside("passwordFieldInput"));

        // One Escape closes the form and the next the manager. What was typed is dropped, and no
        // provider is added.
        key(Qt::Key_Escape);
        waitShown("providerManagerScreen");
        key(Qt::Key_Escape);
        waitForHome();
    }

    // The control holding the focus (named, or holding it inside), shown,
    // with its focus frame (a text field's focus border, a frame's highlight,
    // a button's frame) inside the window and the form's scroll area.
    QString formFocusProblem(const QString& name) {
        // Gives an empty string when all is well and otherwise the first problem found. As a
        // returned text it can be polled with QTRY_COMPARE until the focus and its animation have
        // settled, and a failure prints the reason.
        QQuickItem* focused = window_->activeFocusItem();
        if (!focused || !focusInside(name))
            return name + QStringLiteral(" expected, focus on ") + focusName();
        if (!focused->isVisible())
            return name + QStringLiteral(" hidden");
        bool framed = false;
        // Text fields are recognised by class name through inherits(), which needs no private Qt
        // Quick header. Their focus shows as a background border at least 2 wide.
        if (auto* background = focused->property("background").value<QQuickItem*>();
            background && focused->inherits("QQuickTextInput")) {
            QObject* border = background->property("border").value<QObject*>();
            framed = border && border->property("width").toReal() >= 2;
        } else if (QQuickItem* frame = findItem(focused, QStringLiteral("buttonFocusFrame"))) {
            // Has to be fully opaque, so a frame that is still fading in counts as missing and the
            // caller's polling goes on.
            framed = qFuzzyCompare(frame->opacity(), 1.0);
        } else {
            // A control without this property yields false and is reported, so a new kind of
            // control needs one of these three signs of focus.
            framed = focused->property("highlighted").toBool();
        }
        if (!framed)
            return name + QStringLiteral(" shows no focus frame");
        const QRectF r = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
        for (QQuickItem* p = focused->parentItem(); p; p = p->parentItem()) {
            // Only ancestors that clip, and the topmost one, can cut the control off, so the
            // others are passed over even if they are smaller than their content. The control's
            // whole rectangle has to fit, which means that the form has scrolled far enough to
            // show it completely.
            if (!p->clip() && p->parentItem())
                continue;
            const QRectF c = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
            if (!c.contains(r))
                return name + QStringLiteral(" outside ") + p->objectName();
        }
        return {};
    }

    // Every arrow goes to the control in its direction, in both layouts:
    // Right at the end of a field's text to the control on its right (none:
    // the focus stays), Down to the one below. The action key keeps the
    // form's own order (addXtreamWithTheKeyboard).
    void formArrowsGoByDirection_data() {
        QTest::addColumn<int>("width");
        // A step is a key and the control that must hold the focus afterwards. Steps continue from
        // one another, starting in the label field, so inserting one changes the start of those
        // after it. The same control twice in a row means that the key must leave the focus where
        // it is.
        QTest::addColumn<QList<std::pair<int, QString>>>("steps");
        using Steps = QList<std::pair<int, QString>>;
        // The M3U kind is only focused here and never chosen, so the Xtream fields stay for the
        // whole row. The last step ends in the password field, and the test body counts its way
        // back to the label from there.
        QTest::newRow("two columns")
            << 1280
            << Steps{
                   {Qt::Key_Right, "serverFieldInput"}, // the label's right neighbour
                   {Qt::Key_Right, "serverFieldInput"}, // nothing on its right
                   {Qt::Key_Down, "userFieldInput"},
                   {Qt::Key_Right, "userFieldInput"},
                   {Qt::Key_Down, "passwordFieldInput"},
                   {Qt::Key_Right, "passwordFieldEye"},
                   {Qt::Key_Right, "passwordFieldEye"},
                   {Qt::Key_Down, "submitButton"},
                   {Qt::Key_Right, "submitButton"},
                   {Qt::Key_Down, "submitButton"},
                   {Qt::Key_Up, "passwordFieldInput"},
                   {Qt::Key_Down, "submitButton"},
                   {Qt::Key_Up, "passwordFieldInput"},
                   {Qt::Key_Up, "userFieldInput"},
                   {Qt::Key_Up, "serverFieldInput"},
                   {Qt::Key_Left, "labelFieldInput"}, // at the start of the empty text
                   {Qt::Key_Down, "kindXtream"},
                   {Qt::Key_Right, "kindM3u"},
                   {Qt::Key_Right, "serverFieldInput"}, // the kind's first field
                   {Qt::Key_Left, "labelFieldInput"},
                   {Qt::Key_Down, "kindXtream"},
                   {Qt::Key_Right, "kindM3u"},
                   {Qt::Key_Down, "submitButton"}, // nothing else below the left column
                   {Qt::Key_Up, "passwordFieldInput"},
               };
        // Here the kind switch lies between the label and the server field, so Down and Up pass
        // through it. This row ends in the label field, and the test body goes on without the way
        // back that the wide layout needs.
        QTest::newRow("one column")
            << 800
            << Steps{
                   {Qt::Key_Right, "labelFieldInput"}, // nothing beside it
                   {Qt::Key_Down, "kindXtream"},        {Qt::Key_Right, "kindM3u"},
                   {Qt::Key_Right, "kindM3u"},          {Qt::Key_Down, "serverFieldInput"},
                   {Qt::Key_Right, "serverFieldInput"}, {Qt::Key_Down, "userFieldInput"},
                   {Qt::Key_Right, "userFieldInput"},   {Qt::Key_Down, "passwordFieldInput"},
                   {Qt::Key_Right, "passwordFieldEye"}, {Qt::Key_Right, "passwordFieldEye"},
                   {Qt::Key_Down, "submitButton"},      {Qt::Key_Right, "submitButton"},
                   {Qt::Key_Up, "passwordFieldInput"},  {Qt::Key_Up, "userFieldInput"},
                   {Qt::Key_Up, "serverFieldInput"},    {Qt::Key_Up, "kindXtream"},
                   {Qt::Key_Up, "labelFieldInput"},
               };
    }
    void formArrowsGoByDirection() {
        QFETCH(int, width);
        using Steps = QList<std::pair<int, QString>>;
        // The alias is needed because the macro would take the comma inside the pair's type as the
        // end of its first argument.
        QFETCH(Steps, steps);
        resizeTo(width);
        chooseFromMenu("__manage_sources__");
        openFormFromManager();
        // The expected layout follows from the width alone: 1280 is at least 900 and gives two
        // columns, 800 gives one.
        QCOMPARE(item("addProviderForm")->property("wide").toBool(), width >= 900);
        QTRY_COMPARE(formFocusProblem("labelFieldInput"), QString());
        for (const auto& [k, expected] : steps) {
            key(Qt::Key(k));
            QTRY_COMPARE(formFocusProblem(expected), QString());
        }
        // The kind's fields: in M3U, from the playlist on.
        if (width >= 900) {
            // The wide steps ended in the password field. Two Ups pass the user field and reach
            // the server field, and Left from its empty text leads to the label, where the narrow
            // steps ended already.
            key(Qt::Key_Up, 2);
            QTRY_COMPARE(formFocusProblem("serverFieldInput"), QString());
            key(Qt::Key_Left);
        }
        QTRY_COMPARE(formFocusProblem("labelFieldInput"), QString());
        key(Qt::Key_Down);
        key(Qt::Key_Right);
        QTRY_COMPARE(formFocusProblem("kindM3u"), QString());
        key(Qt::Key_Return);
        QTRY_VERIFY(item("playlistField"));
        // Both lists start on the kind switch at M3U. With two columns the playlist lies to its
        // right, with one column below it, so the first key differs.
        const Steps m3uSteps = width >= 900 ? Steps{
                                                  {Qt::Key_Right, "playlistFieldInput"}, // the first field
                                                  {Qt::Key_Right, "playlistFieldInput"},
                                                  {Qt::Key_Down, "guideFieldInput"},
                                                  {Qt::Key_Right, "guideFieldInput"},
                                                  {Qt::Key_Up, "playlistFieldInput"},
                                                  {Qt::Key_Right, "playlistFieldInput"},
                                                  {Qt::Key_Down, "guideFieldInput"},
                                                  {Qt::Key_Down, "submitButton"},
                                              }
                                            : Steps{
                                                  {Qt::Key_Down, "playlistFieldInput"},
                                                  {Qt::Key_Right, "playlistFieldInput"},
                                                  {Qt::Key_Down, "guideFieldInput"},
                                                  {Qt::Key_Right, "guideFieldInput"},
                                                  {Qt::Key_Down, "submitButton"},
                                              };
        for (const auto& [k, expected] : m3uSteps) {
            key(Qt::Key(k));
            QTRY_COMPARE(formFocusProblem(expected), QString());
        }
        shot(QStringLiteral("add_provider_form_arrows_%1.png").arg(width));

        key(Qt::Key_Escape);
        waitShown("providerManagerScreen");
        key(Qt::Key_Escape);
        waitForHome();
        resizeTo(1280);
    }

    // The two-column form from a page width of exactly 900.
    void formLayoutThreshold() {
        chooseFromMenu("__manage_sources__");
        openFormFromManager();
        // One pixel on either side of the limit, then the full width. The form stays open
        // throughout, so this also checks that an open form changes its layout when the window
        // does.
        const QList<std::pair<int, bool>> widths = {{899, false}, {900, true}, {1280, true}};
        for (const auto& [width, wide] : widths) {
            resizeTo(width);
            QTRY_COMPARE(item("addProviderForm")->property("wide").toBool(), wide);
            // findItem() sees only visible items, so a null result here means that the icon is not
            // shown in the two-column layout.
            QCOMPARE(item("formLiveIcon") != nullptr, !wide);
            const QPointF label = item("labelField")->mapToScene(QPointF());
            const QPointF server = item("serverField")->mapToScene(QPointF());
            // Wide: the server field is right of the label and starts no lower. Narrow: both share
            // the same left edge and the server field is further down. The width is added as the
            // message because the loop has no data rows to name the case.
            QVERIFY2(wide ? server.x() > label.x() : server.x() == label.x(),
                     qPrintable(QString::number(width)));
            QVERIFY(wide ? server.y() <= label.y() : server.y() > label.y());
        }
        key(Qt::Key_Escape);
        waitShown("providerManagerScreen");
        key(Qt::Key_Escape);
        waitForHome();
    }

    // Each field tells the on-screen keyboard its action key: next, and done
    // on the kind's last field, whose action key moves to the submit button.
    void formActionKeys() {
        chooseFromMenu("__manage_sources__");
        openFormFromManager();
        // Asks the focused object, as an input method does, so the answer belongs to whichever
        // field has the focus. That is why the loops check the focus before they compare the key.
        const auto actionKey = [] {
            return QInputMethod::queryFocusObject(Qt::ImEnterKeyType, {}).toInt();
        };
        const QList<std::pair<QString, int>> xtream = {{"labelFieldInput", Qt::EnterKeyNext},
                                                       {"serverFieldInput", Qt::EnterKeyNext},
                                                       {"userFieldInput", Qt::EnterKeyNext},
                                                       {"passwordFieldInput", Qt::EnterKeyDone}};
        for (const auto& [field, expected] : xtream) {
            QVERIFY2(focusInside(field), qPrintable(field + " expected, focus on " + focusName()));
            QCOMPARE(actionKey(), expected);
            // Return is also the step to the next field, so after the four fields the focus must
            // be on the submit button.
            key(Qt::Key_Return);
        }
        QCOMPARE(focusName(), QStringLiteral("submitButton"));
        // To the kind switch and M3U, whose first field lies right of it.
        key(Qt::Key_Up, 3);
        // Three Ups from the submit button pass the password and the user field and stop here.
        QVERIFY(focusInside("serverFieldInput"));
        key(Qt::Key_Left);
        key(Qt::Key_Down);
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("kindM3u"));
        key(Qt::Key_Return);
        QTRY_VERIFY(item("playlistField"));
        key(Qt::Key_Right);
        const QList<std::pair<QString, int>> m3u = {{"playlistFieldInput", Qt::EnterKeyNext},
                                                    {"guideFieldInput", Qt::EnterKeyDone}};
        for (const auto& [field, expected] : m3u) {
            QVERIFY2(focusInside(field), qPrintable(field + " expected, focus on " + focusName()));
            QCOMPARE(actionKey(), expected);
            key(Qt::Key_Return);
        }
        QCOMPARE(focusName(), QStringLiteral("submitButton"));
        key(Qt::Key_Escape);
        waitShown("providerManagerScreen");
        key(Qt::Key_Escape);
        waitForHome();
    }

    // A drag on the form puts the on-screen keyboard away (here a stand-in
    // for the platform's); moving by keys leaves it as it is.
    void dragOnTheFormHidesTheKeyboard() {
        KeyboardStandIn keyboard;
        QInputMethodPrivate::get(QGuiApplication::inputMethod())->testContext = &keyboard;
        const auto restore = qScopeGuard([] {
            QInputMethodPrivate::get(QGuiApplication::inputMethod())->testContext = nullptr;
        });
        // Set directly, since resizeTo() would make the height 720 and this test needs a window
        // lower than the form.
        window_.resize(QSize(800, 600));
        QTRY_COMPARE(window_->size(), QSize(800, 600));
        chooseFromMenu("__manage_sources__");
        openFormFromManager();
        // Opened by request, so the test does not depend on whether focusing a field brings the
        // keyboard up.
        QGuiApplication::inputMethod()->show();
        QVERIFY(QGuiApplication::inputMethod()->isVisible());
        // Down to the kind switch and Up again: even leaving the text field for a moment must not
        // ask the keyboard to hide.
        key(Qt::Key_Down);
        key(Qt::Key_Up);
        QVERIFY(focusInside("labelFieldInput"));
        QCOMPARE(keyboard.hides, 0);
        QVERIFY(QGuiApplication::inputMethod()->isVisible());

        // The form is taller than the window: a drag upwards scrolls it.
        QQuickItem* title = item("formTitle");
        QVERIFY(title);
        QPoint at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
        QTest::mousePress(window_.get(), Qt::LeftButton, {}, at);
        // Twelve moves of 15 pixels, 180 in all, make the press a drag and not a tap. It starts on
        // the title, away from the fields, so no other control takes the press.
        for (int i = 0; i < 12; ++i) {
            at.ry() -= 15;
            QTest::mouseMove(window_.get(), at);
        }
        QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(keyboard.hides > 0);
        QVERIFY(!QGuiApplication::inputMethod()->isVisible());

        key(Qt::Key_Escape);
        waitShown("providerManagerScreen");
        key(Qt::Key_Escape);
        waitForHome();
        // Brings back the height of 720 as well as the width.
        resizeTo(1280);
    }

    void failedAddsChangeNothing_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        // An empty server means the fixture's own address, which the test body fills in. Only the
        // password is wrong here, whereas the other row has the right password and no server
        // listening. Each case must show its own message.
        QTest::newRow("wrong password") << QString() << "wrong"
                                        << "Las credenciales Xtream no son válidas.";
        QTest::newRow("closed port")
            << QStringLiteral("http://127.0.0.1:%1").arg(closedPort()) << "demo"
            << "No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión.";
    }
    void failedAddsChangeNothing() {
        QFETCH(QString, server);
        QFETCH(QString, password);
        QFETCH(QString, text);
        // The list and the active id are taken before the attempt, so the checks below compare
        // with the real state and do not depend on which providers exist.
        const QList<SavedProvider> before = stored();
        const QString activeBefore = root_->session()->activeProvider()->id;
        chooseFromMenu("__manage_sources__");
        openFormFromManager();
        fillXtream("Otra", server.isEmpty() ? base_ : server, password);
        key(Qt::Key_Return);
        // While the error text is not shown the expression gives an empty string, which differs
        // from both expected messages, so the polling goes on instead of reading from a null item.
        QTRY_COMPARE_WITH_TIMEOUT(
            item("formErrorText") ? item("formErrorText")->property("text").toString() : QString(),
            text, 20000);
        // The overlay has gone and the form is on top again with the focus on the submit button,
        // so the user can correct the entry and try again.
        QTRY_COMPARE(root_->navigator()->top()->source,
                     screens::ProviderManagerModel::kAddProviderForm);
        QTRY_COMPARE(focusName(), QStringLiteral("submitButton"));
        // Storage, active provider, open configuration and the session's list are checked one by
        // one, since a failed add could leave a trace in any of them.
        QCOMPARE(stored(), before);
        QCOMPARE(root_->session()->activeProvider()->id, activeBefore);
        QVERIFY(root_->session()->openConfig());
        QCOMPARE(root_->session()->providers(), before);
        // Back to the manager, then home: the active catalog is still open.
        key(Qt::Key_Escape);
        waitShown("providerManagerScreen");
        key(Qt::Key_Escape);
        waitForHome();
        QTRY_COMPARE(tileSubtitles().first(), QStringLiteral("200 canales"));
    }

    // A card's pending flag turns on and off (a select held, then failing): the
    // focused card stays the same delegate and keeps the focus.
    void managerCardKeepsTheFocusWhilePending() {
        const QString listaId = root_->session()->providers().at(1).id;
        chooseFromMenu("__manage_sources__");
        waitShown("providerManagerScreen");
        QTRY_COMPARE(focusName(), QStringLiteral("addManuallyButton"));
        auto* manager = item("providerManagerScreen")
                            ->findChild<screens::ProviderManagerModel*>("providerManagerModel");
        QVERIFY(manager);
        // Declared outside the operation, which captures it by reference and waits on it. The gate
        // therefore has to live until the operation has finished, and the wait for an empty
        // pendingId() below makes sure of that.
        test::Gate gate;
        screens::ProviderOperations operations;
        // Keeps the select running for as long as the test wants and then fails. No provider is
        // really switched, so "Casa" stays active for the next tests.
        operations.onSelect = [&gate](SavedProvider) -> QCoro::Task<void> {
            co_await qCoro(&gate, &test::Gate::opened);
            throw UserFacingError(QStringLiteral("Sin conexión"));
        };
        manager->setOperations(operations);

        // One Up from the button reaches the last card, which is "Lista".
        key(Qt::Key_Up);
        QCOMPARE(focusName(), "providerRow_" + listaId);
        // A QPointer becomes null when its item is destroyed. If the list built a new delegate the
        // comparisons below would fail, whereas a plain pointer could be left dangling.
        const QPointer<QQuickItem> row = item("providerRow_" + listaId);
        key(Qt::Key_Return);
        QTRY_COMPARE(manager->pendingId(), std::optional(listaId));
        QTRY_VERIFY(manager->cards().at(1).pending);
        QCOMPARE(item("providerRow_" + listaId), row.data());
        QCOMPARE(window_->activeFocusItem(), row.data());

        // Only now does the operation go on and throw. The error text must appear as the manager's
        // message, and the card must lose its pending flag without being built again.
        gate.release();
        QTRY_COMPARE(manager->pendingId(), std::nullopt);
        QCOMPARE(manager->message(), std::optional(QStringLiteral("Sin conexión")));
        QVERIFY(!manager->cards().at(1).pending);
        QCOMPARE(item("providerRow_" + listaId), row.data());
        QCOMPARE(window_->activeFocusItem(), row.data());
        key(Qt::Key_Escape);
        waitForHome();
    }

    void deleteOneWithConfirmation() {
        const QString listaId = root_->session()->providers().at(1).id;
        chooseFromMenu("__manage_sources__");
        waitShown("providerManagerScreen");
        QTRY_COMPARE(focusName(), QStringLiteral("addManuallyButton"));
        key(Qt::Key_Up);
        QCOMPARE(focusName(), "providerRow_" + listaId);
        key(Qt::Key_Right);
        QCOMPARE(focusName(), "deleteButton_" + listaId);
        key(Qt::Key_Return);
        waitShown("deleteProviderDialog");
        // The focus has to be in the dialog but on neither button, so the Return that opened it
        // cannot also answer it.
        QTRY_VERIFY(focusInside("deleteProviderDialog"));
        // Neither button holds the focus when the dialog opens.
        QVERIFY(!focusInside("cancelDeleteButton"));
        QVERIFY(!focusInside("confirmDeleteButton"));
        QVERIFY(item("dialogText")->property("text").toString().contains("\"Lista\""));

        // A select key that reaches the dialog with no button focused does nothing.
        item("dialogText")->forceActiveFocus();
        QCOMPARE(focusName(), QStringLiteral("dialogText"));
        key(Qt::Key_Return);
        QVERIFY(item("deleteProviderDialog"));
        QCOMPARE(stored().size(), 2);
        // Cancelling changes nothing.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("deleteProviderDialog"));
        QCOMPARE(stored().size(), 2);

        // After cancelling, the focus is back on the button that opened the dialog, so Return
        // opens it again without moving.
        QTRY_COMPARE(focusName(), "deleteButton_" + listaId);
        key(Qt::Key_Return);
        waitShown("deleteProviderDialog");
        QTRY_VERIFY(focusInside("deleteProviderDialog"));
        QVERIFY(!focusInside("cancelDeleteButton"));
        QVERIFY(!focusInside("confirmDeleteButton"));
        // The first arrow reaches "Cancelar", the next "Eliminar"; each shows its frame.
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("cancelDeleteButton"));
        QTRY_COMPARE(findItem(item("cancelDeleteButton"), "buttonFocusFrame")->opacity(), 1.0);
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("confirmDeleteButton"));
        QTRY_COMPARE(findItem(item("confirmDeleteButton"), "buttonFocusFrame")->opacity(), 1.0);
        QTRY_COMPARE(findItem(item("cancelDeleteButton"), "buttonFocusFrame")->opacity(), 0.0);
        key(Qt::Key_Return);
        // Polled because the deletion finishes some time after the key press. Storage is read anew
        // on each try.
        QTRY_COMPARE(names(stored()), QStringList{"Casa"});
        // The manager stays open with the updated list; Casa is still in use.
        QVERIFY(item("providerManagerScreen"));
        // Cards are named by position, so with "Lista" gone there is no card 1, and "Casa" remains
        // as card 0.
        QTRY_VERIFY(!item("providerCard1"));
        QVERIFY(findItem(item("providerCard0"), "inUseBadge"));
        // The deleted card was the last: the focus goes to the one before it, framed,
        // and the next arrow moves on from there.
        const QString casaId = root_->session()->providers().first().id;
        QTRY_COMPARE(focusName(), "providerRow_" + casaId);
        QVERIFY(highlighted("providerTile_" + casaId));
        key(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("addManuallyButton"));
        key(Qt::Key_Escape);
        waitForHome();
        QCOMPARE(names(root_->session()->providers()), QStringList{"Casa"});
        QTRY_COMPARE(tileSubtitles().first(), QStringLiteral("200 canales"));
    }

    // The counts reload, one of them changed: the focused tile stays the same
    // delegate with the focus, and shows the new count.
    void homeTileKeepsTheFocusWhileCountsReload() {
        waitForHome();
        // Goes right until the fourth tile has the focus, wherever in the row it starts. The bound
        // ends the search if the tile cannot be reached.
        for (int i = 0; i < 4 && !focusInside("sectionTile3"); ++i)
            key(Qt::Key_Right);
        QVERIFY(focusInside("sectionTile3"));
        const QPointer<QQuickItem> tile = item("sectionTile3");
        // Kept apart from the tile, because the focus may be on an item inside it. Both have to
        // stay the same objects through the reload.
        QQuickItem* const focused = window_->activeFocusItem();
        auto* home = item("homeScreen")->findChild<screens::HomeScreenModel*>("homeModel");
        QVERIFY(home);

        catalog::CatalogDatabase& database = test::catalogServiceOf(*root_).database();
        // The lambda is called on the spot and its captures are used while the coroutine runs.
        // That works because the temporary lambda lives until waitForTask() has returned, at the
        // end of the full expression.
        const auto page = waitForTask([&]() -> QCoro::Task<catalog::CatalogPage> {
            co_return co_await database.loadCatalogPage({}, 0, {}, catalog::ContentType::live);
        }());
        QVERIFY(!page.items.isEmpty());
        // Gives the new state: true when the item has become a favourite, false when it no longer
        // is one. The page is loaded only once, so both calls act on the same item.
        const auto toggle = [&] {
            return waitForTask([&]() -> QCoro::Task<bool> {
                co_return co_await database.toggleFavorite(page.items.first());
            }());
        };
        QVERIFY(toggle());
        // The number must have grown afterwards, which shows that the model really loaded again.
        const int generation = home->loadGeneration();
        // The favourite was changed directly in the database, so the reload is asked for here, by
        // name through the meta-object system.
        QMetaObject::invokeMethod(home, "reload");
        QTRY_COMPARE(tileSubtitles().at(3), QStringLiteral("1 guardado"));
        QVERIFY(home->loadGeneration() > generation);
        QCOMPARE(item("sectionTile3"), tile.data());
        QCOMPARE(window_->activeFocusItem(), focused);

        // Back as it was; the tile still holds the focus.
        QVERIFY(!toggle());
        QMetaObject::invokeMethod(home, "reload");
        QTRY_COMPARE(tileSubtitles().at(3), QStringLiteral("0 guardados"));
        QCOMPARE(item("sectionTile3"), tile.data());
        QCOMPARE(window_->activeFocusItem(), focused);
    }

    // Wide from a page width of exactly 850: the logo and the compact selector on
    // one row, the four tiles in one row.
    void homeLayoutThreshold_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("849") << 849 << false;
        QTest::newRow("850") << 850 << true;
        QTest::newRow("900") << 900 << true;
        QTest::newRow("1280") << 1280 << true;
    }
    void homeLayoutThreshold() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        resizeTo(width);
        QTRY_COMPARE(item("homeScreen")->property("wide").toBool(), wide);
        QQuickItem* first = item("sectionTile0");
        QQuickItem* third = item("sectionTile2");
        QQuickItem* fourth = item("sectionTile3");
        // Narrow puts tiles 0 and 1 in the first row and 2 and 3 in the second, so the third lies
        // lower than the first. In the wide layout the fourth is level with the first.
        QTRY_COMPARE(third->y() > first->y(), !wide);
        QCOMPARE(fourth->y() == first->y(), wide);
        // At 849 the selector must be exactly 801 wide, the page less 48. In the wide rows it must
        // have some other width, as it is compact there.
        QCOMPARE(item("providerSelectorButton")->width() == width - 48.0, !wide);
        // The selector's tile keeps its round corners in both layouts.
        QCOMPARE(item("providerSelectorTile")->property("radius").toReal(), 26.0);
        if (width == 900)
            shot("home_screen_900.png");
        resizeTo(1280);
    }

    void narrowWindow() {
        // Below 850 + margins: the logo on its own row, the full-width
        // selector under it, and the tiles in two rows.
        window_.resize(QSize(800, 720));
        QTRY_COMPARE(item("providerSelectorButton")->width(), 800.0 - 48);
        QQuickItem* first = item("sectionTile0");
        QQuickItem* third = item("sectionTile2");
        QTRY_VERIFY(third->y() > first->y());
        // The third tile is directly under the first, so the second row starts at the same left
        // edge. The window stays narrow after this, and the next test widens it first.
        QCOMPARE(third->x(), first->x());
        shot("home_screen_narrow.png");
    }

    // Deleting the only provider: the focus goes to "Añadir manualmente".
    void deleteTheLastOne() {
        resizeTo(1280);
        // Only "Casa" is left by now, so the one Up below leads from the button to its card.
        const QString casaId = root_->session()->providers().first().id;
        chooseFromMenu("__manage_sources__");
        waitShown("providerManagerScreen");
        QTRY_COMPARE(focusName(), QStringLiteral("addManuallyButton"));
        key(Qt::Key_Up);
        key(Qt::Key_Right);
        QCOMPARE(focusName(), "deleteButton_" + casaId);
        key(Qt::Key_Return);
        waitShown("deleteProviderDialog");
        QTRY_VERIFY(focusInside("deleteProviderDialog"));
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("cancelDeleteButton"));
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("confirmDeleteButton"));
        key(Qt::Key_Return);
        QTRY_COMPARE(stored().size(), 0);
        // With no provider left, the empty state takes the place of the cards and the focus falls
        // back to the one control that remains useful.
        QTRY_VERIFY(item("providersEmptyState"));
        QTRY_COMPARE(focusName(), QStringLiteral("addManuallyButton"));
        key(Qt::Key_Escape);
        waitForHome();
        // The home screen is back to its state at the start of the run, with the focus on the
        // button that adds a provider.
        QTRY_COMPARE(focusName(), QStringLiteral("addProviderButton"));
        QVERIFY(item("addProviderButtonIcon"));
        shot("home_screen_no_provider.png");
    }
};

// Creates the application object and runs the test slots. The moc file is included after it
// because a class with Q_OBJECT that is defined in a source file needs its generated code in the
// same file.
QTEST_MAIN(ProviderScreensWindowTest)
#include "tst_provider_screens_window.moc"
