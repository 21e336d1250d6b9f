// The root state's start-up against a maker service on 127.0.0.1 over TLS, a
// fake catalog session, a fake clock and the in-memory secure store.
#include "common/errors.h"
#include "common/translation.h"
#include "platform/secure_store.h"
#include "shell/maker/app_info.h"
#include "shell/root/app_root_state.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/model_tester.h"
#include "support/null_catalog_session.h"
#include "support/run_task.h"

#include <QCoroSignal>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using catalog::CatalogProgress;
using catalog::SavedProvider;
using catalog::XtreamConfig;

namespace {

const QString kUpdatePath = QStringLiteral("/api/v1/app-update");
const QString kWebHost = QStringLiteral("www.vindrel.invalid");

// A latch a test uses to hold a coroutine at a chosen point. The flag keeps what the signal alone
// would lose: someone who arrives after release() must see open and not wait, since opened() is
// emitted just once for that release.
class Gate : public QObject {
    Q_OBJECT
  public:
    bool open = false;
    // The flag is set before the signal goes out, so code resumed by opened() already finds the
    // gate open.
    void release() {
        open = true;
        emit opened();
    }
  signals:
    void opened();
};

// What FakeCatalog answers. A test fills it before it starts the state. The fake holds only a
// reference, so the script outlives the session and can still be read once the session is gone. A
// null exception pointer means that the step succeeds.
struct Script {
    QList<SavedProvider> providers;
    std::optional<SavedProvider> active;
    std::exception_ptr activateFailure;
    std::exception_ptr prepareFailure;
    std::exception_ptr resetFailure;
    QList<CatalogProgress> progress;
    // Not owned. Null means that prepareCatalog does not wait.
    Gate* holdPrepare = nullptr;
    int preparesEnded = 0; // preparations that ran to their end (the state may be gone)
};

// Writes each overridden call to the test's log, in order, and then plays the script. The log
// belongs to the test, so the calls of a destroyed session can still be compared.
class FakeCatalog : public test::NullCatalogSession {
  public:
    FakeCatalog(Script& script, QStringList& log, test::FixtureServer& server)
        : script_(script), log_(log), server_(server) {}

    QCoro::Task<QList<SavedProvider>> loadAll(QString profileId) override {
        log_ << QStringLiteral("loadProviders ") + profileId;
        co_return script_.providers;
    }
    QCoro::Task<std::optional<SavedProvider>> loadActive(QString profileId) override {
        // The number of update requests the server has seen so far goes into the entry itself. One
        // comparison of the log then proves the order across two services: "after 1 update checks"
        // means that the update request had reached the server before the catalog was read.
        log_ << QStringLiteral("loadActive %1 after %2 update checks")
                    .arg(profileId)
                    .arg(server_.requestCount(kUpdatePath));
        co_return script_.active;
    }
    // The entry is written before the scripted failure, so a failed activation shows in the log
    // too.
    QCoro::Task<void> activateProvider(catalog::ProviderConfig config, QString) override {
        log_ << QStringLiteral("activate ") + catalog::providerKey(config);
        if (script_.activateFailure)
            std::rethrow_exception(script_.activateFailure);
        // Makes this body a coroutine. The failure above therefore reaches the caller when it
        // awaits the task, not as a throw out of the call itself.
        co_return;
    }
    QCoro::Task<void> prepareCatalog(CatalogProgressListener onProgress) override {
        log_ << QStringLiteral("prepare");
        for (const auto& p : script_.progress)
            onProgress(p);
        // The session may be gone when the wait ends: keep to the script.
        Script& script = script_;
        // A gate that is already open is passed without waiting, because its signal has gone by
        // and would never wake this coroutine. After the wait only the local reference may be
        // used: it lives in the coroutine frame and points at the test's script, while script_
        // would be read through the session object.
        if (script.holdPrepare && !script.holdPrepare->open)
            co_await qCoro(script.holdPrepare, &Gate::opened);
        // Counted before the scripted failure, so a preparation that fails counts as ended too.
        ++script.preparesEnded;
        if (script.prepareFailure)
            std::rethrow_exception(script.prepareFailure);
    }
    // Logged before the scripted failure, so a test can see that closing was tried even when it
    // fails.
    QCoro::Task<void> reset() override {
        log_ << QStringLiteral("reset");
        if (script_.resetFailure)
            std::rethrow_exception(script_.resetFailure);
        co_return;
    }

  private:
    Script& script_;
    QStringList& log_;
    test::FixtureServer& server_;
};

QByteArray
updateAnswer(int latest, int minimum, bool available, bool required,
             const QByteArray& url = "https://www.vindrel.invalid/download/VindrelPlayer.msix") {
    // The order of the arg calls matters, since each fills the lowest placeholder left. The first
    // call takes %1 and %2, then latest fills both places of %3: 5 gives the name "1.5.0" and the
    // build number 5. The URL goes in last, so a percent sign in it is not taken for a
    // placeholder.
    return QStringLiteral(
               R"({"update_available":%1,"update_required":%2,"latest_version_name":"1.%3.0",)"
               R"("latest_build_number":%3,"minimum_supported_build_number":%4,"download_url":"%5",)"
               R"("release_notes":"Mejoras"})")
        .arg(available ? "true" : "false", required ? "true" : "false")
        .arg(latest)
        .arg(minimum)
        .arg(QString::fromUtf8(url))
        .toUtf8();
}

// The id is used three times: as the provider's id, at the end of its name and inside its
// configuration. provider("b") is therefore listed as "Casa b", and its key in the log ends in
// "|b".
SavedProvider provider(const QString& id) {
    return {id, QStringLiteral("Casa ") + id,
            XtreamConfig{QStringLiteral("http://127.0.0.1:9/"), id, QStringLiteral("pw")}};
}

} // namespace

// Qt Test calls init() and cleanup() around each test and each data row, so server, store, script,
// log and factory count start fresh. The clock is not set back: tests may only rely on how far
// they advance it, not on its absolute time. A test changes the script, the store or the server's
// answer first, and then starts the state.
class RootStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FixtureServer> server_;
    platform::MemorySecureStore store_;
    test::FakeClock clock_;
    Script script_;
    QStringList log_;
    // Tells "no session was made" apart from "a session was made but not used", which an empty log
    // cannot do.
    int factoryCalls_ = 0;

    std::unique_ptr<AppRootState>
    makeState(std::optional<QString> profileId = QStringLiteral("p1")) {
        AppRootServices services;
        // Runs when the state asks for a session, not here. It captures this, so the test object
        // and its server must still exist at that time.
        services.catalogFactory = [this] {
            ++factoryCalls_;
            return std::make_unique<FakeCatalog>(script_, log_, *server_);
        };
        // Both clients get the same address and the fixture server's own certificate, so both
        // speak TLS to this server.
        const ServiceClientOptions options{server_->baseUrl(), {server_->certificate()}};
        services.updateChecker = std::make_unique<UpdateCheckService>(store_, options, kWebHost);
        services.backendClient = std::make_unique<BackendClient>(options);
        services.clock = &clock_;
        // No value means that the app starts without a profile.
        services.profileId = std::move(profileId);
        auto state = std::make_unique<AppRootState>(std::move(services));
        // The model checks are attached before start(), so they also watch the changes that
        // start-up makes.
        test::checkModel(state->navigator());
        test::checkModel(state->session()->providerList());
        return state;
    }

    static void runToEnd(AppRootState& state) {
        // The spy must exist before start(), or a signal emitted during that call would be missed.
        // The wait runs the event loop, which the network replies need, and asks for exactly one
        // end.
        QSignalSpy finished(&state, &AppRootState::startupFinished);
        state.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    }

  private slots:
    // The expected texts in these tests are the Spanish ones, so the result must not depend on the
    // machine's language.
    void initTestCase() { setDeviceLanguageOverride(QStringLiteral("es")); }

    void init() {
        server_ = std::make_unique<test::FixtureServer>(test::FixtureServer::Tls::on);
        // The default answer offers nothing new: the latest build 2 is the installed one set
        // below, and the minimum 1 lies under it. Tests that need an update replace this answer
        // before they start the state.
        server_->on(kUpdatePath, test::FixtureReply::json(updateAnswer(2, 1, false, false)));
        store_.values.clear();
        script_ = Script{};
        log_.clear();
        factoryCalls_ = 0;
        setAppVersion(QStringLiteral("1.0.1"), 2);
    }
    void cleanup() {
        // Closed clients drop their connections once deleted; the server then
        // stops without waiting for idle keep-alive connections.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server_.reset();
    }

    void updateCheckGoesFirstAndAsksForThisBuild() {
        auto state = makeState();
        // Loading is already the screen before start() is called, so there is no moment without
        // one.
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::Loading);
        QCOMPARE(state->loadingMessage(), QStringLiteral("Iniciando la aplicación"));
        runToEnd(*state);
        // The whole log is compared, so this also proves that nothing was activated, prepared or
        // reset when no provider is active.
        QCOMPARE(log_, QStringList({"loadActive p1 after 1 update checks", "loadProviders p1"}));
        // value(0) gives an empty request if none arrived, so the comparisons below fail with a
        // message instead of reading past the end of the list.
        const auto request = server_->requestsTo(kUpdatePath).value(0);
        // Version and build are the ones init() sets through setAppVersion.
        QCOMPARE(request.rawQuery,
                 QByteArray("platform=windows&channel=direct&version_name=1.0.1&build_number=2"));
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        // No saved provider: home at once, without a warning.
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::Home);
        QVERIFY(state->session()->providers().isEmpty());
        QCOMPARE(state->session()->errorText(), std::nullopt);
    }

    void withoutProfileNothingIsLoaded() {
        auto state = makeState(std::nullopt);
        runToEnd(*state);
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::Home);
        QVERIFY(log_.isEmpty());
    }

    void activeProviderIsPreparedWithProgress() {
        script_.providers = {provider("a"), provider("b")};
        script_.active = provider("b");
        script_.progress = {{QStringLiteral("Descargando canales"), 0.25},
                            {QStringLiteral("Guardando"), std::nullopt}};
        auto state = makeState();
        QStringList messages;
        // Keeps a message only while loading and only when it differs from the last one, so a
        // signal repeated with the same text does not add an entry.
        const auto record = [&] {
            if (state->loading() &&
                (messages.isEmpty() || messages.last() != state->loadingMessage()))
                messages << state->loadingMessage();
        };
        // The first message was set before the connection below exists, so it has to be read by
        // hand.
        record();
        connect(state.get(), &AppRootState::loadingMessageChanged, this, record);
        runToEnd(*state);
        // Skips the two load entries that come first in the log.
        QCOMPARE(log_.mid(2), QStringList({"activate xtream|http://127.0.0.1:9/|b", "prepare"}));
        QCOMPARE(messages,
                 QStringList({"Iniciando la aplicación", "Descargando canales", "Guardando"}));
        // The last progress message stays readable after loading has ended.
        QCOMPARE(state->session()->progressNotifier()->message(), QStringLiteral("Guardando"));
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::Home);
        QCOMPARE(state->session()->activeProviderId(), QVariant(QStringLiteral("b")));
        QCOMPARE(state->session()->activeProviderName(), QVariant(QStringLiteral("Casa b")));
        QCOMPARE(state->session()->providers().size(), 2);
        // The list views show, in stored order.
        RowListModel* list = state->session()->providerList();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->get(0).value(QStringLiteral("providerId")), QVariant(QStringLiteral("a")));
        QCOMPARE(list->get(1).value(QStringLiteral("name")), QVariant(QStringLiteral("Casa b")));
        QCOMPARE(list->get(1).value(QStringLiteral("kind")), QVariant(QStringLiteral("xtream")));
        QVERIFY(state->session()->openConfig().has_value());
        QCOMPARE(state->session()->errorText(), std::nullopt);
    }

    // The two rows differ in the kind of exception. The text of a StateError ("socket closed")
    // must not reach the user, who gets a general sentence instead, while a UserFacingError is
    // shown with its own text.
    void failedProviderLeavesTheSavedOnesListed_data() {
        QTest::addColumn<bool>("activationFails");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("activation fails") << true << "No se pudo preparar el proveedor.";
        QTest::newRow("preparation fails") << false << "La lista no responde.";
    }
    void failedProviderLeavesTheSavedOnesListed() {
        QFETCH(bool, activationFails);
        QFETCH(QString, expectedText);
        script_.providers = {provider("a"), provider("b")};
        script_.active = provider("a");
        if (activationFails)
            script_.activateFailure =
                std::make_exception_ptr(StateError(QStringLiteral("socket closed")));
        else
            script_.prepareFailure =
                std::make_exception_ptr(UserFacingError(QStringLiteral("La lista no responde.")));
        auto state = makeState();
        runToEnd(*state);
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::Home);
        QCOMPARE(state->session()->errorText(), std::optional<QString>(expectedText));
        // The failed provider is no longer active, yet both saved ones stay listed for the user to
        // choose from.
        QCOMPARE(state->session()->activeProvider(), std::nullopt);
        QCOMPARE(state->session()->providers().size(), 2);
        // The session is closed after a failure, and nothing is called on it afterwards.
        QCOMPARE(log_.last(), QStringLiteral("reset"));

        // Coming back to the foreground only checks for updates.
        const QStringList before = log_;
        // The start-up check counts as the last one, so a whole interval must pass before a resume
        // sends a request. The count then goes from 1 to 2.
        clock_.advance(UpdateState::kUpdateCheckIntervalMs);
        QSignalSpy checked(state->updates(), &UpdateState::resumeCheckFinished);
        state->updates()->onAppResumed(Qt::ApplicationActive);
        QTRY_COMPARE(checked.count(), 1); // the answer has arrived
        QCOMPARE(server_->requestCount(kUpdatePath), 2);
        // No catalog call was added, so a resume does not try the failed provider again.
        QCOMPARE(log_, before);
    }

    // The reset after a failed start-up fails too: loading still ends, and
    // home shows the start-up's failure.
    void failedResetStillEndsLoading() {
        script_.providers = {provider("a")};
        script_.active = provider("a");
        script_.prepareFailure =
            std::make_exception_ptr(UserFacingError(QStringLiteral("La lista no responde.")));
        script_.resetFailure = std::make_exception_ptr(StateError(QStringLiteral("disk gone")));
        // Has to be registered before the warning is logged. The test also fails if the warning
        // never comes, so this checks that the failed reset is reported.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^start-up: closing the catalog "
                                                               "failed; carrying on:")));
        auto state = makeState();
        runToEnd(*state);
        QCOMPARE(log_.last(), QStringLiteral("reset"));
        QVERIFY(!state->loading());
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::Home);
        // The error is the one from the preparation. The later "disk gone" does not replace it.
        QCOMPARE(state->session()->errorText(),
                 std::optional<QString>(QStringLiteral("La lista no responde.")));
    }

    void requiredUpdateStopsEverythingElse() {
        // The installed build is 2 and the minimum is 3, so this build may no longer run.
        server_->on(kUpdatePath, test::FixtureReply::json(updateAnswer(5, 3, true, true)));
        script_.active = provider("a");
        auto state = makeState();
        runToEnd(*state);
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::UpdateRequired);
        // Not even a session object is made, so no catalog work can start behind the update
        // screen.
        QCOMPARE(factoryCalls_, 0);
        QVERIFY(log_.isEmpty());
        // The requirement is stored so that it still holds at a start where the service gives no
        // answer, as the next test shows.
        QVERIFY(store_.values.contains(kRequiredUpdateKey));
        // The required update is a screen of the root state, not a page on the navigator, so there
        // is nothing that back could close.
        QCOMPARE(state->navigator()->depth(), 0);
        QCOMPARE(state->updates()->requiredUpdateValue().toMap().value("versionName"),
                 QVariant("1.5.0"));
    }

    void storedRequiredUpdateHoldsWhileTheServiceFails() {
        AppUpdateInfo stored{
            true,        true, QStringLiteral("1.5.0"),
            5,           3,    QStringLiteral("https://www.vindrel.invalid/d.msix"),
            std::nullopt};
        store_.values.insert(kRequiredUpdateKey, QString::fromUtf8(stored.toJson()));
        // A 503 says nothing about updates, so the stored requirement must stand: minimum 3
        // against the installed build 2.
        server_->on(kUpdatePath, test::FixtureReply::text("busy", 503));
        auto state = makeState();
        runToEnd(*state);
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::UpdateRequired);
        QCOMPARE(state->updates()->requiredUpdate(), std::optional(stored));
        QVERIFY(log_.isEmpty());
    }

    void optionalUpdateShowsOnceOverTheLoadingScreen() {
        // Build 3 is newer than the installed 2, but the minimum 1 is met, so the update is
        // offered and not forced.
        server_->on(kUpdatePath, test::FixtureReply::json(updateAnswer(3, 1, true, false)));
        // A leftover entry. The answer that requires nothing has to remove it, which is checked
        // below while loading still goes on.
        store_.values.insert(kRequiredUpdateKey, QStringLiteral("{}"));
        // Declared before the state, so it is destroyed after it and the script's pointer to it
        // stays good for the state's whole life.
        Gate gate;
        script_.active = provider("a");
        script_.providers = {provider("a")};
        script_.holdPrepare = &gate;
        auto state = makeState();
        QSignalSpy opened(state->updates(), &UpdateState::updateDialogOpened);
        // The screen is noted at the moment of the signal. Read later, it could already be home.
        QList<AppRootState::TopScreen> screenWhenOpened;
        connect(state->updates(), &UpdateState::updateDialogOpened, this,
                [&] { screenWhenOpened << state->topScreen(); });
        QSignalSpy finished(state.get(), &AppRootState::startupFinished);
        state->start();
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
        QCOMPARE(screenWhenOpened, QList{AppRootState::TopScreen::Loading});
        // Start-up is still held at the gate, so the dialog did not wait for the catalog.
        QCOMPARE(finished.count(), 0);
        QVERIFY(!store_.values.contains(kRequiredUpdateKey));

        gate.release();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(state->topScreen(), AppRootState::TopScreen::Home);
        // The dialog pushed over the first page survives the end of loading.
        QCOMPARE(state->navigator()->depth(), 1);
        QCOMPARE(state->navigator()->top()->source, UpdateState::kUpdateDialogSource);
        QVERIFY(!state->navigator()->top()->opaque);

        // Resumes: one request per 15 minutes, and never a second dialog.
        QSignalSpy checked(state->updates(), &UpdateState::resumeCheckFinished);
        state->updates()->onAppResumed(Qt::ApplicationActive);
        state->updates()->onAppResumed(Qt::ApplicationActive);
        // Both resumes report that they finished, but the request count stays at 1: the interval
        // since the start-up check has not passed.
        QTRY_COMPARE(checked.count(), 2);
        QCOMPARE(server_->requestCount(kUpdatePath), 1);
        clock_.advance(UpdateState::kUpdateCheckIntervalMs);
        state->updates()->onAppResumed(Qt::ApplicationActive);
        // Going inactive is not a resume. Of these two calls only the first adds to checked, which
        // goes from 2 to 3.
        state->updates()->onAppResumed(Qt::ApplicationInactive);
        QTRY_COMPARE(checked.count(), 3);
        QCOMPARE(server_->requestCount(kUpdatePath), 2);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(state->navigator()->depth(), 1);
    }

    void resultsAfterTheStateIsGoneAreDropped() {
        Gate gate;
        script_.active = provider("a");
        script_.holdPrepare = &gate;
        auto state = makeState();
        state->start();
        // Once "prepare" is in the log the coroutine stands at the closed gate: the script has no
        // progress, so nothing suspends in between.
        QTRY_VERIFY_WITH_TIMEOUT(log_.contains("prepare"), 10000);
        state.reset();
        // Destroying the state closes its catalog before the destructor returns, so the entry is
        // there without waiting.
        QCOMPARE(log_.last(), QStringLiteral("reset"));
        const QStringList before = log_;
        gate.release();
        // Proves that the abandoned preparation really went on to its end. Without this wait the
        // next comparison could pass just because nothing had happened yet.
        QTRY_COMPARE(script_.preparesEnded, 1);
        QCOMPARE(log_, before);
    }

    // Works on the navigator alone, so the state is never started. The return value says whether
    // back was used up, which is not the same as whether a page was closed.
    void backPopsOnlyWhatBackMayClose() {
        auto state = makeState();
        Navigator& nav = *state->navigator();
        QVERIFY(!state->onBack()); // nothing over the first page
        nav.push(QUrl(QStringLiteral("qrc:/page.qml")));
        nav.push(QUrl(QStringLiteral("qrc:/overlay.qml")), {}, false, /*blocksBack=*/true);
        // The overlay blocks back: the key counts as handled, but the depth stays at 2. Only pop()
        // takes the overlay away, after which back closes the page beneath it.
        QVERIFY(state->onBack());
        QCOMPARE(nav.depth(), 2);
        nav.pop();
        QVERIFY(state->onBack());
        QCOMPARE(nav.depth(), 0);
        QVERIFY(!state->onBack());
    }
};

// The moc file below is included because Gate and RootStateTest declare Q_OBJECT in this source
// file, not in a header.
QTEST_MAIN(RootStateTest)
#include "tst_root_state.moc"
