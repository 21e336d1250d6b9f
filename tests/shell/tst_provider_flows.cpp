// The provider session's flows against the real catalog session (saved
// providers in the in-memory secure store, catalog files in a temporary
// folder, the local fixture provider over 127.0.0.1), and against a scripted
// session for the failures that a real provider cannot be made to show.
#include "catalog/service/saved_provider_store.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"
#include "platform/secure_store.h"
#include "shell/root/app_root_state.h"
#include "shell/session/app_catalog_session.h"
#include "support/gate.h"
#include "support/null_catalog_session.h"
#include "support/temp_dir.h"

#include <QCoroSignal>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using catalog::M3uConfig;
using catalog::ProviderConfig;
using catalog::SavedProvider;
using catalog::XtreamConfig;

namespace {

// Passed to the root as its profile and used again to build the storage keys, so stored() and
// storedActiveId() look at the entries that the session wrote.
const QString kProfile = QStringLiteral("default");

// Waits for the task and returns the text of its exception. A task that ends normally gives "(no
// failure)", so a comparison with an expected message fails with a readable difference instead of
// passing unnoticed.
template <class T> QString failureText(QCoro::Task<T> task) {
    try {
        // QCoro tasks can only be moved, so the caller gives its task up here.
        waitForTask(std::move(task));
    } catch (...) {
        return describeError(std::current_exception());
    }
    return QStringLiteral("(no failure)");
}

// Returns the names of the entries, not their ids, in list order: scripted("a") shows up as "Casa
// a".
QStringList ids(const QList<SavedProvider>& list) {
    QStringList out;
    for (const auto& p : list)
        out << p.name;
    return out;
}

// Records the connect overlay's route while it is on the navigator.
struct OverlayWatch {
    QStringList titles;
    QStringList messages;
    // Starts true and can only turn false, so it also stays true when no overlay ever appeared.
    // Check titles as well to know that one was seen.
    bool blocksBack = true;
    // The lambdas hold this watch and the root by address and have no context object, so the watch
    // must stay in place while the root can still emit. Only what happens after the call is
    // recorded, which is why some tests attach it after their first saves.
    void attach(AppRootState& root) {
        QObject::connect(root.navigator(), &Navigator::depthChanged, [this, &root] {
            // The top is null once the navigator is empty, so closing the overlay adds no title.
            const Navigator::Route* top = root.navigator()->top();
            if (top && top->source == ProviderSessionState::kConnectOverlaySource) {
                titles << top->properties.value(QStringLiteral("title")).toString();
                blocksBack = blocksBack && top->blocksBack;
                // The back key does nothing while the overlay is up.
                const int depth = root.navigator()->depth();
                // Goes back from inside the signal, at the moment the overlay is on top. An
                // unchanged depth afterwards proves that the key was swallowed, beyond what the
                // route's own flag claims.
                root.onBack();
                blocksBack = blocksBack && root.navigator()->depth() == depth;
            }
        });
        // Every change of the notifier adds its current message, so the list keeps the order in
        // which the messages were shown.
        QObject::connect(
            root.session()->progressNotifier(), &CatalogProgressNotifier::changed,
            [this, &root] { messages << root.session()->progressNotifier()->message(); });
    }
};

// A scripted session: the saved providers in a list, activation and
// preparation that fail on demand.
class ScriptedSession : public test::NullCatalogSession {
  public:
    QList<SavedProvider> saved;
    std::optional<QString> activeId;
    // Matched against nameOf(), which for an Xtream account is the user name: "b" stops
    // scripted("b"), whose display name is "Casa b".
    QStringList failPrepare; // provider names whose preparation fails
    // The preparation of this provider waits for the gate.
    QString holdPrepareOf;
    test::Gate holdPrepare;
    bool failDeleteData = false;
    // Holds activations, preparations, resets and data deletions in call order. Writing the active
    // id and removing an entry leave no line, so tests check activeId and saved for those.
    QStringList log;
    // The configuration activated last. prepareCatalog() reads it to know whose preparation to
    // hold or fail, so activation has to come first; with nothing open the preparation succeeds.
    std::optional<ProviderConfig> open;

    static QString nameOf(const ProviderConfig& c) {
        return std::holds_alternative<XtreamConfig>(c) ? std::get<XtreamConfig>(c).username
                                                       : std::get<M3uConfig>(c).name;
    }

    // Copies: GCC 12 moves a member named in co_return.
    QCoro::Task<QList<SavedProvider>> loadAll(QString) override {
        co_return QList<SavedProvider>(saved);
    }
    // Gives the saved provider with the active id. With no id, or one that matches nothing, it
    // falls back to the first entry, and an empty list gives no provider.
    QCoro::Task<std::optional<SavedProvider>> loadActive(QString) override {
        for (const auto& p : saved)
            if (activeId && p.id == *activeId)
                co_return p;
        co_return saved.isEmpty() ? std::nullopt : std::optional<SavedProvider>(saved.first());
    }
    QCoro::Task<void> activateProvider(ProviderConfig config, QString) override {
        log << QStringLiteral("activate ") + nameOf(config);
        open = config;
        co_return;
    }
    // Logs first, then waits, then fails. A test can therefore see "prepare" in the log while the
    // call is still held, and a held provider can still fail after the gate opens.
    QCoro::Task<void> prepareCatalog(CatalogProgressListener) override {
        log << QStringLiteral("prepare");
        // The wait ends at the next emission of the signal, so the gate must be released after the
        // preparation has got this far. One released earlier would leave the task waiting.
        if (open && nameOf(*open) == holdPrepareOf)
            co_await qCoro(&holdPrepare, &test::Gate::opened);
        if (open && failPrepare.contains(nameOf(*open)))
            throw UserFacingError(QStringLiteral(
                "Tu proveedor no está disponible ahora mismo. Inténtalo más tarde."));
        co_return;
    }
    QCoro::Task<void> reset() override {
        log << QStringLiteral("reset");
        open.reset();
        co_return;
    }
    QCoro::Task<void> writeActiveId(QString, std::optional<QString> id) override {
        activeId = id;
        co_return;
    }
    // An id that is not in the list changes nothing and is no error.
    QCoro::Task<void> remove(QString, QString id) override {
        saved.removeIf([&](const SavedProvider& p) { return p.id == id; });
        co_return;
    }
    // The line is logged even when the deletion then fails, and saved is left alone here: dropping
    // the entry is the separate call to remove().
    QCoro::Task<void> deleteProviderData(ProviderConfig config, QString) override {
        log << QStringLiteral("delete data ") + nameOf(config);
        if (failDeleteData)
            throw UserFacingError(QStringLiteral("No se pudo borrar"));
        co_return;
    }
};

// Equal ids give equal providers, so a test can build the same one again instead of keeping it.
// The id doubles as the user name, which is what the log and failPrepare use. ScriptedSession only
// stores the address and never connects to it.
SavedProvider scripted(const QString& id) {
    return {id, QStringLiteral("Casa ") + id,
            XtreamConfig{QStringLiteral("http://127.0.0.1:9"), id, QStringLiteral("pw")}};
}

// Saves a new provider, the stored entry left aside.
QCoro::Task<void> saveDiscarding(ProviderSessionState* flows, SavedProvider provider) {
    const ProviderConfig config = provider.source;
    const QString name = provider.name;
    const std::optional<QString> none;
    co_await flows->saveProvider(config, name, none);
}

} // namespace

// Tests that use root_ run the real catalog session against the fixture server. Those that build a
// local root around a ScriptedSession control exactly which preparation fails or waits. The server
// is shared by the whole run, while the folder, the store and the root are new for each test.
class ProviderFlowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::FixtureProvider> provider_;
    QString base_;
    std::unique_ptr<test::TempDir> dir_;
    // Shared with the catalog session, so the tests read the very values that the session wrote.
    std::shared_ptr<platform::MemorySecureStore> store_;
    // Declared after the folder and the store, so it is also destroyed before them.
    std::unique_ptr<AppRootState> root_;

    // Changing only the password gives an account with the same server and user that the fixture
    // refuses.
    XtreamConfig xtream(const QString& password = QStringLiteral("demo")) const {
        return XtreamConfig{base_, QStringLiteral("demo"), password};
    }
    // The name here belongs to the configuration and is separate from the one given to
    // saveProvider(). The 100 entries asked for in the address are the total that
    // saveSelectAndDelete() expects.
    M3uConfig m3u(const QString& name = QStringLiteral("Lista")) const {
        return M3uConfig{name, base_ + QStringLiteral("/playlist.m3u?entries=100"),
                         base_ + QStringLiteral("/guide.xml.gz?channels=10")};
    }
    // Reads through a second store object over the same memory, so it shows what was really
    // written and not the list that the session state keeps.
    QList<SavedProvider> stored() {
        catalog::SavedProviderStore store(*store_);
        return waitForTask(store.loadAll(kProfile));
    }
    // Looks at the raw key, so a key that is missing gives nullopt and differs from one that holds
    // a value.
    std::optional<QString> storedActiveId() {
        return store_->values.contains(catalog::activeProviderKey(kProfile))
                   ? std::optional<QString>(
                         store_->values.value(catalog::activeProviderKey(kProfile)))
                   : std::nullopt;
    }
    // Asks the catalog that is open now, which makes the numbers a test of which provider's data
    // is in use.
    catalog::HomeCounts counts() {
        return waitForTask(root_->session()->catalogService().dashboard().loadHomeCounts());
    }

  private slots:
    void initTestCase() {
        // The expected messages are compared as Spanish text, so the language has to be set before
        // any test runs.
        appLanguageNotifier().setValue(AppLanguage::es);
        provider_ = std::make_unique<fixture::FixtureProvider>();
        provider_->addRoutes(fixture::addAllRoutes);
        provider_->start();
        base_ = QString::fromStdString(provider_->baseUrl());
    }

    // Each test starts with an empty folder and an empty store, so nothing saved by one test
    // reaches the next.
    void init() {
        dir_ = std::make_unique<test::TempDir>();
        store_ = std::make_shared<platform::MemorySecureStore>();
        AppRootServices services;
        const QString folder = dir_->path();
        auto store = store_;
        // Captures copies of the shared pointer and the path, so the factory does not depend on
        // the test object when the root calls it.
        services.catalogFactory = [store, folder] {
            return std::make_unique<AppCatalogSession>(store, folder);
        };
        services.profileId = kProfile;
        root_ = std::make_unique<AppRootState>(std::move(services));
        // With nothing stored this finds no provider, but it still has to run: it is what ends the
        // loading state checked below.
        waitForTask(root_->session()->loadActiveProvider());
        QVERIFY(!root_->loading());
    }

    // The root goes first, because the next init() replaces the folder that its session keeps the
    // catalog files in.
    void cleanup() { root_.reset(); }

    // One continuous story: add two providers, switch between them, then delete both. Each step
    // starts from the state the last one left, so the order of the blocks matters.
    void saveSelectAndDelete() {
        OverlayWatch overlay;
        overlay.attach(*root_);

        const SavedProvider casa = waitForTask(
            root_->session()->saveProvider(xtream(), QStringLiteral(" Casa "), std::nullopt));
        QCOMPARE(casa.name, QStringLiteral("Casa"));
        QCOMPARE(root_->session()->activeProvider(), std::optional<SavedProvider>(casa));
        QCOMPARE(root_->session()->openConfig(), std::optional<ProviderConfig>(xtream()));
        QCOMPARE(stored(), QList<SavedProvider>{casa});
        QCOMPARE(storedActiveId(), std::optional<QString>(casa.id));
        QCOMPARE(root_->navigator()->depth(), 0);
        // A single title means the overlay opened once for the whole save. It is built from the
        // name as passed in, blanks included, while the stored name is trimmed.
        QCOMPARE(overlay.titles, QStringList{QStringLiteral("Cargando « Casa »")});
        QVERIFY(overlay.blocksBack);
        // Only the first and last messages have a fixed position; the film line is looked for
        // anywhere in between.
        QCOMPARE(overlay.messages.first(), QStringLiteral("Conectando con tu proveedor"));
        QVERIFY(overlay.messages.contains(QStringLiteral("películas listo (500 elementos)")));
        QCOMPARE(overlay.messages.last(), QStringLiteral("Catálogo completo y guardado"));
        // The 200 is the live count that later checks read as counts().live, and the 500 matches
        // the film count in the progress message above.
        QCOMPARE(counts(), (catalog::HomeCounts{0, 200, 100, 500}));

        const SavedProvider lista = waitForTask(
            root_->session()->saveProvider(m3u(), QStringLiteral("Lista"), std::nullopt));
        QCOMPARE(ids(root_->session()->providers()), (QStringList{"Casa", "Lista"}));
        QCOMPARE(root_->session()->activeProvider()->id, lista.id);
        const catalog::HomeCounts listCounts = counts();
        // Only the sum is fixed, not how the entries divide into live, films and series.
        QCOMPARE(listCounts.live + listCounts.vod + listCounts.series, 100);

        // Selecting the provider already in use does nothing.
        overlay.titles.clear();
        waitForTask(root_->session()->selectProvider(lista));
        QVERIFY(overlay.titles.isEmpty());

        waitForTask(root_->session()->selectProvider(casa));
        QCOMPARE(root_->session()->activeProvider()->id, casa.id);
        QCOMPARE(storedActiveId(), std::optional<QString>(casa.id));
        // The whole playlist has 100 entries, so 200 live channels can only come from the first
        // provider's catalog.
        QCOMPARE(counts().live, 200);

        // Deleting a provider that is not active keeps the active catalog open.
        const auto afterFirst = waitForTask(root_->session()->deleteProvider(lista));
        // The deletion returns the provider that is active afterwards, here the one that already
        // was.
        QCOMPARE(afterFirst->id, casa.id);
        QCOMPARE(counts().live, 200);
        QCOMPARE(stored(), QList<SavedProvider>{casa});

        // Deleting the last one leaves nothing active, open or stored.
        const auto afterLast = waitForTask(root_->session()->deleteProvider(casa));
        QVERIFY(!afterLast);
        QVERIFY(!root_->session()->activeProvider());
        QVERIFY(!root_->session()->openConfig());
        QVERIFY(stored().isEmpty());
        QVERIFY(!storedActiveId());
        // Looks only at database files; anything else left in the folder does not count.
        QVERIFY(QDir(dir_->path()).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty());
    }

    // The second save makes "Lista" active, so deleting it forces a switch to "Casa", the only one
    // left. The watch is attached after both saves, so the one title it holds comes from that
    // switch.
    void deletingTheActiveProviderSelectsTheFirstRemaining() {
        const SavedProvider casa = waitForTask(
            root_->session()->saveProvider(xtream(), QStringLiteral("Casa"), std::nullopt));
        const SavedProvider lista = waitForTask(
            root_->session()->saveProvider(m3u(), QStringLiteral("Lista"), std::nullopt));
        OverlayWatch overlay;
        overlay.attach(*root_);
        const auto after = waitForTask(root_->session()->deleteProvider(lista));
        QCOMPARE(after->id, casa.id);
        QCOMPARE(overlay.titles, QStringList{QStringLiteral("Cargando «Casa»")});
        QCOMPARE(root_->session()->activeProvider()->id, casa.id);
        QCOMPARE(counts().live, 200);
        QCOMPARE(storedActiveId(), std::optional<QString>(casa.id));
    }

    // Covers what makes two providers the same: an exact repeat is refused, while the same account
    // under a new name updates the entry and keeps its id.
    void duplicatesAndEdits() {
        const SavedProvider casa = waitForTask(
            root_->session()->saveProvider(xtream(), QStringLiteral("Casa"), std::nullopt));
        OverlayWatch overlay;
        overlay.attach(*root_);
        // Same server, user, password and name: refused before any network work.
        QCOMPARE(failureText(root_->session()->saveProvider(xtream(), QStringLiteral(" Casa "),
                                                            std::nullopt)),
                 QStringLiteral("Este proveedor ya está guardado."));
        QVERIFY(overlay.titles.isEmpty());
        // Another name is an edit of the same entry.
        const SavedProvider renamed = waitForTask(
            root_->session()->saveProvider(xtream(), QStringLiteral("Salón"), std::nullopt));
        QCOMPARE(renamed.id, casa.id);
        QCOMPARE(ids(stored()), QStringList{QStringLiteral("Salón")});
        // The active provider has to carry the new name too, not just the stored list.
        QCOMPARE(root_->session()->activeProvider(), std::optional<SavedProvider>(renamed));

        // An M3U address that differs only in blanks is the same provider.
        const SavedProvider lista = waitForTask(
            root_->session()->saveProvider(m3u(), QStringLiteral("Lista"), std::nullopt));
        M3uConfig spaced = m3u();
        // Two blanks before the address and one after it, with the name changed as well, so that
        // the save is an edit and not refused as a repeat.
        spaced.playlistUrl = QStringLiteral("  ") + spaced.playlistUrl + QStringLiteral(" ");
        const SavedProvider again = waitForTask(
            root_->session()->saveProvider(spaced, QStringLiteral("Lista 2"), std::nullopt));
        QCOMPARE(again.id, lista.id);
        // Four saves succeeded, but two were edits, so one account and one playlist remain.
        QCOMPARE(stored().size(), 2);
    }

    void failedAddLeavesProvidersAsTheyWere_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password") << "password"
                                        << "Las credenciales Xtream no son válidas.";
        QTest::newRow("closed port")
            << "closed"
            << "No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión.";
        QTest::newRow("not a playlist") << "html"
                                        << "La URL no parece una lista M3U válida.";
    }
    void failedAddLeavesProvidersAsTheyWere() {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const SavedProvider casa = waitForTask(
            root_->session()->saveProvider(xtream(), QStringLiteral("Casa"), std::nullopt));
        // Taken after the good provider is saved, so its own files are part of the list and the
        // last check notices both extra and lost files.
        const QStringList filesBefore = QDir(dir_->path()).entryList(QDir::Files);

        // The wrong password is the default case; the two conditions below replace it for the
        // other rows.
        ProviderConfig bad = xtream(QStringLiteral("wrong"));
        if (kind == u"closed")
            bad = XtreamConfig{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("demo"),
                               QStringLiteral("demo")};
        // The address answers normally, but with a programme guide in XML, so the failure comes
        // from the content and not from the connection.
        if (kind == u"html")
            bad = M3uConfig{QStringLiteral("Web"), base_ + QStringLiteral("/guide.xml?channels=1"),
                            std::nullopt};
        const QString text =
            failureText(root_->session()->saveProvider(bad, QStringLiteral("Otro"), std::nullopt));
        QCOMPARE(text, expected);

        QCOMPARE(stored(), QList<SavedProvider>{casa});
        QCOMPARE(storedActiveId(), std::optional<QString>(casa.id));
        QCOMPARE(root_->session()->activeProvider(), std::optional<SavedProvider>(casa));
        // The failed attempt had to open another configuration, so this checks that the previous
        // one was opened again.
        QCOMPARE(root_->session()->openConfig(), std::optional<ProviderConfig>(casa.source));
        QCOMPARE(root_->navigator()->depth(), 0);
        QCOMPARE(counts().live, 200);
        // The provider that was never saved leaves no catalog file behind.
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), filesBefore);
    }

    void selectByIdTurnsAFailureIntoTheWarning() {
        // Scripted: the second provider cannot be prepared, and neither can
        // the first one again (its server went away meanwhile).
        auto* session = new ScriptedSession;
        session->saved = {scripted("a"), scripted("b")};
        session->activeId = QStringLiteral("a");
        AppRootServices services;
        // The root takes ownership of the session, while the test keeps a plain pointer to steer
        // it. The pointer is valid only as long as the root lives, and the factory must not be
        // called twice.
        services.catalogFactory = [session] { return std::unique_ptr<CatalogSession>(session); };
        services.profileId = kProfile;
        AppRootState root(std::move(services));
        waitForTask(root.session()->loadActiveProvider());
        QCOMPARE(root.session()->activeProvider()->id, QStringLiteral("a"));

        // Set after the first load, so "a" starts normally and fails only when it is prepared
        // again.
        session->failPrepare = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // The restore that failed leaves its line.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^provider: preparing the previous provider again failed")));
        // Does not throw, unlike selectProvider(): the failure ends up in errorText(). Here "b"
        // fails, then the return to "a" fails too, and the session is reset.
        waitForTask(root.session()->selectProviderById(QStringLiteral("b")));
        QCOMPARE(root.session()->errorText(),
                 std::optional<QString>(QStringLiteral(
                     "Tu proveedor no está disponible ahora mismo. Inténtalo más tarde.")));
        // The previous provider could not be prepared again: it is not shown
        // as active with no catalog, and the stored choice stays.
        QVERIFY(!root.session()->activeProvider());
        QVERIFY(!root.session()->openConfig());
        QCOMPARE(session->activeId, std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(session->log.last(), QStringLiteral("reset"));

        // Selecting it again prepares it again, and the warning goes.
        session->failPrepare.clear();
        session->log.clear();
        waitForTask(root.session()->selectProviderById(QStringLiteral("a")));
        // The exact log shows a plain activation. With no provider active, "a" is not taken for
        // the one already in use and skipped.
        QCOMPARE(session->log, (QStringList{"activate a", "prepare"}));
        QCOMPARE(root.session()->activeProvider()->id, QStringLiteral("a"));
        QVERIFY(!root.session()->errorText());
    }

    // A warning belongs to the provider whose failure it tells: it stays while
    // that provider is saved and goes with it, and with the last provider.
    void warningGoesWithItsProvider_data() {
        QTest::addColumn<QString>("origin"); // "start-up" or "selection" of b
        QTest::addColumn<QStringList>("deleted");
        // Whether the warning shows after each deletion.
        QTest::addColumn<QList<bool>>("shown");
        // At start-up the failing provider is "a", so deleting "b" and "c" keeps the warning and
        // deleting "a" clears it.
        QTest::newRow("start-up, the others deleted, then its provider, the last")
            << "start-up" << QStringList{"b", "c", "a"} << QList<bool>{true, true, false};
        QTest::newRow("start-up, its provider deleted")
            << "start-up" << QStringList{"a"} << QList<bool>{false};
        // Here "b" fails and "a" stays active, so the warning outlives "c" and goes with "b".
        QTest::newRow("selection, another one deleted, then its provider")
            << "selection" << QStringList{"c", "b"} << QList<bool>{true, false};
    }
    void warningGoesWithItsProvider() {
        QFETCH(QString, origin);
        QFETCH(QStringList, deleted);
        // Needs one value for each deletion, since the loop reads both lists with the same index.
        QFETCH(QList<bool>, shown);
        auto* session = new ScriptedSession;
        session->saved = {scripted("a"), scripted("b"), scripted("c")};
        session->activeId = QStringLiteral("a");
        AppRootServices services;
        services.catalogFactory = [session] { return std::unique_ptr<CatalogSession>(session); };
        services.profileId = kProfile;
        AppRootState root(std::move(services));
        ProviderSessionState* flows = root.session();
        if (origin == u"start-up") {
            session->failPrepare = QStringList{QStringLiteral("a")};
            waitForTask(root.runStartup());
            QVERIFY(!flows->activeProvider());
        } else {
            waitForTask(root.runStartup());
            // Set only after a good start, so "a" can be prepared again when the selection of "b"
            // fails.
            session->failPrepare = QStringList{QStringLiteral("b")};
            waitForTask(flows->selectProviderById(QStringLiteral("b")));
            QCOMPARE(flows->activeProvider()->id, QStringLiteral("a"));
        }
        QVERIFY(flows->errorText());
        QCOMPARE(root.topScreen(), AppRootState::TopScreen::Home);
        // Created once the warning is already there, so it counts only the changes that the
        // deletions cause.
        QSignalSpy changes(flows, &ProviderSessionState::errorTextChanged);
        for (qsizetype i = 0; i < deleted.size(); ++i) {
            waitForTask(flows->deleteProvider(scripted(deleted[i])));
            QVERIFY2(flows->errorText().has_value() == shown[i], qPrintable(deleted[i]));
            QCOMPARE(flows->errorTextValue().isNull(), !shown[i]);
        }
        // A warning that goes must be signalled exactly once, and deletions that leave it in place
        // must not signal at all.
        QCOMPARE(changes.count(), shown.last() ? 0 : 1);
    }

    // A change that fails puts the previous provider back behind the same
    // overlay, and no other change starts until that has ended.
    void failedChangeRestoresBehindTheOverlay_data() {
        QTest::addColumn<QString>("flow");
        QTest::newRow("select") << "select";
        QTest::newRow("save") << "save";
    }
    void failedChangeRestoresBehindTheOverlay() {
        QFETCH(QString, flow);
        auto* session = new ScriptedSession;
        session->saved = {scripted("a"), scripted("b")};
        session->activeId = QStringLiteral("a");
        AppRootServices services;
        services.catalogFactory = [session] { return std::unique_ptr<CatalogSession>(session); };
        services.profileId = kProfile;
        AppRootState root(std::move(services));
        waitForTask(root.session()->loadActiveProvider());
        QCOMPARE(root.session()->activeProvider()->id, QStringLiteral("a"));

        session->failPrepare = QStringList{QStringLiteral("b"), QStringLiteral("c")};
        // Also set after the first load, otherwise that load would wait for the gate and never
        // end.
        session->holdPrepareOf = QStringLiteral("a");
        session->log.clear();
        ProviderSessionState* flows = root.session();
        // "b" is already saved and gets selected; "c" is not in the list, so it goes through the
        // save flow as a new provider.
        const SavedProvider target = scripted(flow == u"select" ? "b" : "c");
        // The task starts at once and is not waited for. It runs on until the return to "a" stops
        // at the gate, which leaves the flow half done for the checks below.
        QCoro::Task<void> change =
            flow == u"select" ? flows->selectProvider(target) : saveDiscarding(flows, target);
        // The previous provider is being prepared again, behind the overlay.
        const QStringList restoring{QStringLiteral("activate ") + target.id,
                                    QStringLiteral("prepare"), QStringLiteral("activate a"),
                                    QStringLiteral("prepare")};
        // Runs the event loop until the log matches. For "select" that is activate b, prepare,
        // activate a, prepare, with the last one held.
        QTRY_COMPARE(session->log, restoring);
        QCOMPARE(root.navigator()->depth(), 1);
        QCOMPARE(root.navigator()->top()->source, ProviderSessionState::kConnectOverlaySource);
        QVERIFY(flows->flowRunning());
        // The overlay opened for the refused account names the provider put back.
        QCOMPARE(root.navigator()->top()->properties.value(QStringLiteral("title")).toString(),
                 QStringLiteral("Cargando «Casa %1»").arg(target.id));
        // The route keeps the title it was opened with, for the target; the notifier's title is
        // what moves on to "a".
        QCOMPARE(flows->progressNotifier()->title(), QStringLiteral("Cargando «Casa a»"));
        QCOMPARE(flows->progressNotifier()->message(),
                 QStringLiteral("Conectando con tu proveedor"));

        // Meanwhile every other change is refused and nothing else is activated.
        const QString refused =
            QStringLiteral("No se pudo completar la operación. Inténtalo de nuevo.");
        const SavedProvider other = scripted("b");
        const SavedProvider fresh = scripted("d");
        // These three report the refusal to their caller as an exception.
        QCOMPARE(failureText(flows->selectProvider(other)), refused);
        QCOMPARE(failureText(saveDiscarding(flows, fresh)), refused);
        QCOMPARE(failureText(flows->deleteProvider(other)), refused);
        const QString otherId = other.id;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("selection ignored")));
        // Selection by id does not throw when refused; it only writes the warning expected above.
        // The test would fail if that line did not appear.
        waitForTask(flows->selectProviderById(otherId));
        // The log is still the same four lines and two providers are still saved, so no refused
        // call reached the session or changed the list.
        QCOMPARE(session->log, restoring);
        QCOMPARE(session->saved.size(), 2);
        QCOMPARE(root.navigator()->depth(), 1);

        session->holdPrepare.release();
        // The caller gets the failure of the target's preparation, and only after the previous
        // provider is back.
        QCOMPARE(
            failureText(std::move(change)),
            QStringLiteral("Tu proveedor no está disponible ahora mismo. Inténtalo más tarde."));
        QCOMPARE(root.navigator()->depth(), 0);
        QVERIFY(!flows->flowRunning());
        QCOMPARE(flows->activeProvider()->id, QStringLiteral("a"));
        QCOMPARE(flows->openConfig(), std::optional<ProviderConfig>(scripted("a").source));
        QCOMPARE(session->activeId, std::optional<QString>(QStringLiteral("a")));
        // The failure went to the caller as an exception, so it is not kept as a warning too.
        QVERIFY(!flows->errorText());

        // Once the flow has ended a change runs again.
        session->holdPrepareOf.clear();
        session->failPrepare.clear();
        // The same provider that was refused a moment ago, now that its preparation no longer
        // fails.
        waitForTask(flows->selectProvider(other));
        QCOMPARE(flows->activeProvider()->id, QStringLiteral("b"));
    }

    void deleteWhoseFilesCannotBeRemovedKeepsTheProvider() {
        auto* session = new ScriptedSession;
        session->saved = {scripted("a"), scripted("b")};
        session->activeId = QStringLiteral("a");
        AppRootServices services;
        services.catalogFactory = [session] { return std::unique_ptr<CatalogSession>(session); };
        services.profileId = kProfile;
        AppRootState root(std::move(services));
        waitForTask(root.session()->loadActiveProvider());

        session->failDeleteData = true;
        // The failure comes while the data is being deleted, before the entry is removed, so the
        // list, the active provider and the stored choice all stay as they were.
        QCOMPARE(failureText(root.session()->deleteProvider(scripted("a"))),
                 QStringLiteral("No se pudo borrar"));
        QCOMPARE(session->saved.size(), 2);
        QCOMPARE(root.session()->activeProvider()->id, QStringLiteral("a"));
        QCOMPARE(session->activeId, std::optional<QString>(QStringLiteral("a")));

        // Deleting a provider not in use while none is prepared does not
        // make the stored choice look active.
        session->failDeleteData = false;
        session->failPrepare = QStringList{QStringLiteral("a")};
        // Swallows the failed preparation and leaves no provider active, although "a" is still the
        // stored choice.
        waitForTask(root.session()->restorePreviousProvider(scripted("a")));
        QVERIFY(!root.session()->activeProvider());
        const auto after = waitForTask(root.session()->deleteProvider(scripted("b")));
        // "a" is still saved and would be found by loadActive(), but the result is empty because
        // no provider was in use before the deletion.
        QVERIFY(!after);
        QVERIFY(!root.session()->activeProvider());
        QVERIFY(!root.session()->openConfig());
        QCOMPARE(ids(root.session()->providers()), QStringList{QStringLiteral("Casa a")});
    }
};

// Supplies the application object whose event loop the waiting tasks need. The class is declared
// in this source file, so its generated meta-object code has to be included after it.
QTEST_MAIN(ProviderFlowsTest)
#include "tst_provider_flows.moc"
