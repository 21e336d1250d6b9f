// The continue-watching row: its texts and marks as tables, and the row's
// flows on the home screen's model over a real catalog file of the local
// Xtream fixture (cards from stored progress, the resume dialog, starting
// over, removing an entry). The player page only records what it was asked.
#include "catalog/service/catalog_service.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "screens/continue_watching.h"
#include "screens/home_screen_model.h"
#include "shell/kit/page_route.h"

#include "forwarding_screen_catalog.h"
#include "support/catalog_db_support.h"
#include "support/local_xtream.h"
#include "support/temp_dir.h"

#include <QSignalSpy>
#include <QTest>

using namespace vindrel;
using namespace vindrel::screens;
using namespace std::chrono;
using catalog::CatalogEpisode;
using catalog::CatalogItem;
using catalog::ContentType;
using catalog::ContinueWatchingEntry;

// Lets the entry travel in a QVariant, which the data tables need for their columns. The macro
// works only at global scope, so it stands outside the unnamed namespace and before the first
// table.
Q_DECLARE_METATYPE(ContinueWatchingEntry)

namespace {

ContinueWatchingEntry movieEntry(milliseconds position, milliseconds duration) {
    ContinueWatchingEntry e;
    e.item.id = QStringLiteral("1");
    e.item.name = QStringLiteral("Película");
    e.item.content_type = ContentType::vod;
    e.position = position;
    e.duration = duration;
    return e;
}

// A movie entry turned into a series entry. The item keeps the name Película while the episode is
// called Piloto, so a text shows which of the two it was taken from.
ContinueWatchingEntry episodeEntry(int season, int number, milliseconds position,
                                   milliseconds duration) {
    ContinueWatchingEntry e = movieEntry(position, duration);
    e.item.content_type = ContentType::series;
    CatalogEpisode episode;
    episode.id = QStringLiteral("e");
    episode.title = QStringLiteral("Piloto");
    episode.season = season;
    episode.episode_number = number;
    e.episode = episode;
    return e;
}

// The home screen's dashboard straight from the catalog service.
class ServiceDashboard final : public catalog::CatalogDashboard {
  public:
    // Keeps only a reference, so the service has to outlive the dashboard. Each load asks the
    // database again, and a reload therefore sees progress stored or cleared since the last one.
    explicit ServiceDashboard(catalog::CatalogService& service) : service_(service) {}
    QCoro::Task<catalog::HomeCounts> loadHomeCounts() override {
        co_return co_await service_.database().loadHomeCounts();
    }
    QCoro::Task<QList<ContinueWatchingEntry>> loadContinueWatching() override {
        co_return co_await service_.database().loadContinueWatching();
    }

  private:
    catalog::CatalogService& service_;
};

// Clearing progress can be made to fail.
class ClearingCatalog final : public test::ForwardingScreenCatalog {
  public:
    using ForwardingScreenCatalog::ForwardingScreenCatalog;
    bool failClear = false;
    int clears = 0;
    // The item is taken by value because the coroutine may pause in the real call, and a reference
    // could have gone stale by then.
    QCoro::Task<void> clearPlaybackProgress(CatalogItem item) override {
        // Counted before the failure, so a failed attempt shows in clears as well.
        ++clears;
        if (failClear)
            throw std::runtime_error("SQLite error: database is locked");
        co_await real.clearPlaybackProgress(item);
    }
};

} // namespace

// The server, the service and the catalog file are made once and shared by all tests. The tests
// change only the stored progress of movie_ and series_, which init() clears again.
class ContinueWatchingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::LocalXtream> xtream_;
    // Declared before service_ because members are destroyed in reverse order: the service goes
    // first, while its directory still exists.
    test::TempDir dir_;
    std::unique_ptr<catalog::CatalogService> service_;
    CatalogItem movie_;
    CatalogItem series_;
    QList<CatalogEpisode> episodes_;

    // One opening of the player page: what was asked for, and what the database held at that
    // moment.
    struct Played {
        shell::PlayerPageRequest request;
        // The stored resume position when the player page opened.
        std::optional<milliseconds> storedPosition;
    };

    // The navigator, dashboard and catalog stand before the model, which is given their addresses,
    // so the model is destroyed before them.
    struct Rig {
        shell::Navigator navigator;
        ServiceDashboard dashboard;
        ClearingCatalog catalog;
        HomeScreenModel model;
        QList<Played> played;
        explicit Rig(catalog::CatalogService& service) : dashboard(service), catalog(service) {}
    };

    // Wires a model to the shared service. start() comes last, when the catalog, the navigator,
    // the player opener and the provider are all in place. Progress that the first load should
    // show has to be stored before this call.
    std::unique_ptr<Rig> rig() {
        auto r = std::make_unique<Rig>(*service_);
        // The opener needs the rig's address. It stays valid when the unique_ptr is returned,
        // because the Rig itself does not move.
        Rig* raw = r.get();
        catalog::CatalogService* service = service_.get();
        r->model.setCatalog(&r->dashboard);
        r->model.setNavigator(&r->navigator);
        r->model.setPlayCatalog(catalog::borrowedRoles(r->catalog));
        // No page is drawn here, so there is no transition to wait for.
        r->model.setReturnTransitionWaitMs(0);
        r->model.setPlayerPageOpener([raw, service](
                                         shell::Navigator&,
                                         shell::PlayerPageRequest request) -> QCoro::Task<void> {
            // Read while the page is opening, before the flow goes on. This lets a test prove that
            // progress was cleared before the player opened and not afterwards.
            const auto stored = co_await service->loadResumePosition(request.item, request.episode);
            raw->played << Played{request, stored};
        });
        // The id "a" lives only in the model. The service was activated as "default" and the
        // dashboard reads from it directly, so the two ids need not match.
        r->model.setProviders({QVariantMap{{"id", "a"}, {"name", "Casa"}, {"kind", "xtream"}}});
        r->model.setActiveProviderId("a");
        r->model.start();
        return r;
    }
    // The loaded flag alone does not show that a later reload has brought its rows, so the number
    // of cards is awaited as well.
    static void waitLoaded(HomeScreenModel& model, int cards) {
        QTRY_VERIFY(model.dashboardLoaded());
        QTRY_COMPARE(model.continueWatchingRows().size(), cards);
    }
    // Answers the dialog on top of the navigator.
    static void answer(shell::Navigator& navigator, const QUrl& dialog, const QVariant& result) {
        // The flow opens its dialog asynchronously, so this waits until the expected one is on
        // top. The page handle lies in the dialog's properties, and closing it with a result lets
        // the flow continue. An invalid QVariant stands for dismissal.
        QTRY_VERIFY(navigator.top() && navigator.top()->source == dialog);
        // value() gives a null pointer when the property is missing or has another type, which the
        // next check catches.
        auto* page = navigator.top()->properties.value("page").value<shell::PageHandle*>();
        QVERIFY(page);
        page->close(result);
    }
    // Finds a card by its key, such as "series:" followed by the id, so tests do not depend on the
    // order of the row. The type is part of the key because a movie and a series may share an id.
    // Gives -1 when there is no such card.
    int indexOf(const HomeScreenModel& model, const CatalogItem& item) {
        const QString key = catalog::contentTypeText(item.content_type) + u':' + item.id;
        for (int i = 0; i < model.continueWatchingRows().size(); ++i)
            if (model.continueWatchingRows()[i].key == key)
                return i;
        return -1;
    }
    // Leaves one card in progress and one waiting for its next episode. 38 of 40 minutes is the 95
    // % at which the first episode counts as watched. Call it before rig(), so that the first load
    // finds both.
    void storeProgress() {
        test::result(service_->database().savePlaybackProgress(movie_, minutes(90), std::nullopt,
                                                               minutes(20)));
        // The first episode watched to 95 %: the next one is stored at zero.
        test::result(service_->database().savePlaybackProgress(series_, minutes(40), episodes_[0],
                                                               minutes(38)));
    }

  private slots:
    // Runs once, and the order matters: the server has to exist before the provider is activated,
    // and the catalog has to be prepared before its pages can be read.
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 4;
        options.vodStreams = 10;
        options.series = 3;
        options.categoriesPerType = 2;
        options.seasons = 2;
        // More than one episode in a season, so that the first one has a successor for the "next
        // episode" card.
        options.episodesPerSeason = 4;
        xtream_ = std::make_unique<test::LocalXtream>(options);
        service_ = std::make_unique<catalog::CatalogService>(dir_.path());
        waitForTask(service_->activateProvider(xtream_->config(), QStringLiteral("default")));
        waitForTask(service_->prepareCatalog());
        // Any movie will do: the tests compare with the name and id read here, not with fixed
        // texts.
        movie_ = test::result(
                     service_->database().loadCatalogPage(std::nullopt, 0, {}, ContentType::vod))
                     .items.first();
        series_ = test::result(service_->database().loadCatalogPage(std::nullopt, 0, {},
                                                                    ContentType::series))
                      .items.first();
        const auto seasons = waitForTask(service_->loadSeasons(series_));
        episodes_ = waitForTask(service_->loadEpisodePage(series_, 0, seasons.first())).items;
        // Later tests index episodes_[1]. A failure here makes Qt Test skip them all.
        QVERIFY(episodes_.size() >= 2);
    }
    // Runs before every test and data row. Progress left by one test would otherwise add cards to
    // the next and upset the counts that waitLoaded expects.
    void init() {
        test::result(service_->database().clearPlaybackProgress(movie_));
        test::result(service_->database().clearPlaybackProgress(series_));
    }

    void remainingTime_data() {
        QTest::addColumn<ContinueWatchingEntry>("entry");
        QTest::addColumn<QString>("text");
        // The half seconds cancel out: left(45) is a duration of 45.5 s at position 0.5 s, so
        // exactly 45 s remain.
        const auto left = [](qint64 s) {
            return movieEntry(milliseconds(500), seconds(s) + milliseconds(500));
        };
        QTest::newRow("45 s") << left(45) << "Quedan 1 min";
        QTest::newRow("3540 s") << left(3540) << "Quedan 59 min";
        // Minutes are rounded up before they are split into hours: 3541 s is just over 59 minutes,
        // becomes 60 and reads "1 h 00 min", not "60 min". In the same way 3661 s becomes 62
        // minutes, or 1 h 02.
        QTest::newRow("3541 s") << left(3541) << "Quedan 1 h 00 min";
        QTest::newRow("exactly one hour") << left(3600) << "Quedan 1 h 00 min";
        QTest::newRow("3661 s") << left(3661) << "Quedan 1 h 02 min";
        QTest::newRow("7200 s") << left(7200) << "Quedan 2 h 00 min";
        // 60.999 s is first cut to 60 s and then gives 1 minute. Rounding up from the milliseconds
        // would give 2.
        QTest::newRow("fractions of a second are cut")
            << movieEntry(milliseconds(0), milliseconds(60999)) << "Quedan 1 min";
        // Nothing has been played and no duration is known, so a fixed text takes the place of a
        // time.
        QTest::newRow("next episode")
            << episodeEntry(1, 2, milliseconds(0), milliseconds(0)) << "Siguiente episodio";
        QTest::newRow("episode in progress")
            << episodeEntry(1, 2, minutes(10), minutes(40)) << "Quedan 30 min";
    }
    void remainingTime() {
        QFETCH(ContinueWatchingEntry, entry);
        QFETCH(QString, text);
        QCOMPARE(remainingTimeText(entry), text);
    }

    void episodeLabels_data() {
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        QTest::addColumn<QString>("label");
        QTest::newRow("1 5") << 1 << 5 << "T01 E05";
        // Two digits are the least width, not a limit: 110 stays whole.
        QTest::newRow("12 110") << 12 << 110 << "T12 E110";
        QTest::newRow("0 0") << 0 << 0 << "T00 E00";
        QTest::newRow("2 3") << 2 << 3 << "T02 E03";
    }
    void episodeLabels() {
        QFETCH(int, season);
        QFETCH(int, episode);
        QFETCH(QString, label);
        QCOMPARE(episodeLabel(episodeEntry(season, episode, {}, {}).episode.value()), label);
    }

    // The fraction is kept between 0 and 1: 95 of 90 minutes gives 1, a negative position gives 0,
    // and a duration of 0 gives 0 instead of a division by zero.
    void progress_data() {
        QTest::addColumn<ContinueWatchingEntry>("entry");
        QTest::addColumn<double>("fraction");
        QTest::newRow("20 of 90 min") << movieEntry(minutes(20), minutes(90)) << 20.0 / 90.0;
        QTest::newRow("duration 0") << movieEntry(minutes(20), milliseconds(0)) << 0.0;
        QTest::newRow("past the duration") << movieEntry(minutes(95), minutes(90)) << 1.0;
        QTest::newRow("negative position") << movieEntry(milliseconds(-5), minutes(90)) << 0.0;
    }
    void progress() {
        QFETCH(ContinueWatchingEntry, entry);
        QFETCH(double, fraction);
        // QCOMPARE allows doubles a small relative difference. Against 0.0 that leaves no room, so
        // those rows need an exact zero.
        QCOMPARE(progressFraction(entry), fraction);
    }

    void playbackTimeAndQuestion() {
        // 307 s is 5 * 60 + 7. Minutes are padded to two digits, and the hour appears only when
        // there is one and is not padded: 3723 s is 3600 + 2 * 60 + 3.
        QCOMPARE(formatPlaybackTime(seconds(307)), QStringLiteral("05:07"));
        QCOMPARE(formatPlaybackTime(seconds(3723)), QStringLiteral("1:02:03"));
        QCOMPARE(resumeQuestion(movieEntry(minutes(20), minutes(90))),
                 QStringLiteral("¿Quieres continuar desde 20:00?"));
        // For an episode, its label and title come first, then a blank line, then the same
        // question.
        QCOMPARE(resumeQuestion(episodeEntry(2, 3, seconds(307), minutes(40))),
                 QStringLiteral("T02 E03 - Piloto\n\n¿Quieres continuar desde 05:07?"));
    }

    // A movie at 20:00 of 90 min and a next-episode row give two cards; the
    // next episode plays from 0 without a question.
    void cardsFromStoredProgress() {
        storeProgress();
        auto r = rig();
        waitLoaded(r->model, 2);
        const int m = indexOf(r->model, movie_);
        const int s = indexOf(r->model, series_);
        QVERIFY(m >= 0 && s >= 0);
        const ContinueWatchingRow& movieCard = r->model.continueWatchingRows()[m];
        QCOMPARE(movieCard.name, movie_.name);
        // 90 - 20 = 70 minutes remain.
        QCOMPARE(movieCard.remainingText, QStringLiteral("Quedan 1 h 10 min"));
        QCOMPARE(movieCard.progress, 20.0 / 90.0);
        QVERIFY(movieCard.showProgress);
        QVERIFY(movieCard.episodeLabel.isEmpty());
        const ContinueWatchingRow& seriesCard = r->model.continueWatchingRows()[s];
        QCOMPARE(seriesCard.name, series_.name); // the series, not the episode
        QCOMPARE(seriesCard.remainingText, QStringLiteral("Siguiente episodio"));
        QVERIFY(!seriesCard.showProgress);
        QVERIFY(seriesCard.isNextEpisode);
        // The second episode, although progress was saved only for the first: the card already
        // points to what plays next.
        QCOMPARE(seriesCard.episodeLabel, episodeLabel(episodes_[1]));

        QSignalSpy reloaded(&r->model, &HomeScreenModel::reloadedAfterReturn);
        r->model.openContinueWatching(s);
        QTRY_COMPARE(r->played.size(), 1);
        QCOMPARE(r->navigator.depth(), 0); // no dialog
        QCOMPARE(r->played[0].request.item.id, series_.id);
        QCOMPARE(r->played[0].request.episode->id, episodes_[1].id);
        // An explicit 0, not a missing value: a missing one would not tell the player where to
        // start.
        QCOMPARE(r->played[0].request.startPositionMs, std::optional<qint64>(0));
        // The flow ends with the reload. Waiting for it lets the flow finish before the rig is
        // destroyed.
        QTRY_COMPARE(reloaded.count(), 1);
    }

    void resumeDialogAnswers() {
        storeProgress();
        auto r = rig();
        waitLoaded(r->model, 2);
        QSignalSpy reloaded(&r->model, &HomeScreenModel::reloadedAfterReturn);

        // Dismissed: nothing starts and nothing reloads.
        r->model.openContinueWatching(indexOf(r->model, movie_));
        QTRY_VERIFY(r->navigator.top());
        QCOMPARE(r->navigator.top()->properties.value("title").toString(), movie_.name);
        QCOMPARE(r->navigator.top()->properties.value("text").toString(),
                 QStringLiteral("¿Quieres continuar desde 20:00?"));
        // Not opaque, so the home screen stays visible behind the dialog.
        QVERIFY(!r->navigator.top()->opaque);
        answer(r->navigator, HomeScreenModel::kResumeDialog, QVariant());
        // Gives the flow time to do something wrong. Without it the two counts below would be zero
        // in any case.
        QCoreApplication::processEvents();
        QCOMPARE(r->played.size(), 0);
        QCOMPARE(reloaded.count(), 0);

        // "Continuar" resumes at the stored position.
        r->model.openContinueWatching(indexOf(r->model, movie_));
        answer(r->navigator, HomeScreenModel::kResumeDialog, QStringLiteral("resume"));
        QTRY_COMPARE(r->played.size(), 1);
        // 20 minutes are passed on as 1,200,000 ms.
        QCOMPARE(r->played[0].request.startPositionMs,
                 std::optional<qint64>(milliseconds(minutes(20)).count()));
        QVERIFY(!r->played[0].request.episode);
        QTRY_COMPARE(reloaded.count(), 1);

        // "Desde el principio" clears the stored position before the player opens at 0.
        waitLoaded(r->model, 2);
        // The row was reloaded after playing, so the index is looked up again. The recording
        // player stored nothing, so the movie is still at 20:00.
        r->model.openContinueWatching(indexOf(r->model, movie_));
        answer(r->navigator, HomeScreenModel::kResumeDialog, QStringLiteral("start"));
        QTRY_COMPARE(r->played.size(), 2);
        QCOMPARE(r->played[1].request.startPositionMs, std::optional<qint64>(0));
        // The opener found no stored position, so clearing had finished before the page opened.
        QVERIFY(!r->played[1].storedPosition);
        QTRY_COMPARE(reloaded.count(), 2);
        // With its progress cleared the movie loses its card, and only the series remains.
        waitLoaded(r->model, 1);
    }

    void startingOverOpensAtZeroEvenWhenClearingFails() {
        storeProgress();
        auto r = rig();
        waitLoaded(r->model, 2);
        // Set after the row has loaded. Clearing now throws before it reaches the database, so the
        // position of 20:00 stays stored.
        r->catalog.failClear = true;
        r->model.openContinueWatching(indexOf(r->model, movie_));
        answer(r->navigator, HomeScreenModel::kResumeDialog, QStringLiteral("start"));
        QTRY_COMPARE(r->played.size(), 1);
        // One attempt and no retry.
        QCOMPARE(r->catalog.clears, 1);
        QCOMPARE(r->played[0].request.startPositionMs, std::optional<qint64>(0));
        // Since the old position is still there, starting at 0 depends entirely on the position in
        // the request.
        QVERIFY(r->played[0].storedPosition); // still stored
    }

    void removingAnEntry() {
        storeProgress();
        auto r = rig();
        waitLoaded(r->model, 2);
        QSignalSpy reloaded(&r->model, &HomeScreenModel::reloadedAfterReturn);
        r->model.removeContinueWatching(indexOf(r->model, movie_));
        QTRY_VERIFY(r->navigator.top());
        QCOMPARE(r->navigator.top()->properties.value("text").toString(),
                 QStringLiteral("«%1» dejará de aparecer en Inicio y se olvidará por dónde ibas.")
                     .arg(movie_.name));
        answer(r->navigator, HomeScreenModel::kRemoveEntryDialog, false); // "Cancelar"
        QCoreApplication::processEvents();
        // The clears are counted in the catalog, so this shows that nothing was even attempted,
        // not just that the card is still there.
        QCOMPARE(r->catalog.clears, 0);
        QCOMPARE(reloaded.count(), 0);

        r->model.removeContinueWatching(indexOf(r->model, movie_));
        answer(r->navigator, HomeScreenModel::kRemoveEntryDialog, true); // "Quitar"
        waitLoaded(r->model, 1);
        QCOMPARE(r->model.continueWatchingRows()[0].key, QStringLiteral("series:") + series_.id);

        // The last entry gone: the row shows its empty state.
        r->model.removeContinueWatching(0);
        answer(r->navigator, HomeScreenModel::kRemoveEntryDialog, true);
        waitLoaded(r->model, 0);
        QCOMPARE(r->model.continueWatchingCount(), 0);
        // One reload for each confirmed removal; the cancelled one adds none.
        QCOMPARE(reloaded.count(), 2);
    }

    void failureToStartShowsTheMessageBarAndReloads() {
        // A series asked for without an episode has no source: the message bar says so.
        storeProgress();
        auto r = rig();
        waitLoaded(r->model, 2);
        r->model.setMessageBarTime(milliseconds(50));
        // Put together by hand because the stored series row has an episode. It has none here, so
        // no source can be resolved.
        ContinueWatchingEntry broken;
        broken.item = series_;
        broken.position = minutes(1);
        broken.duration = minutes(2);
        QSignalSpy reloaded(&r->model, &HomeScreenModel::reloadedAfterReturn);
        // playEntry is awaited to its end, so the message and the reload can be checked at once
        // without retrying.
        waitForTask(r->model.playEntry(broken, false));
        QCOMPARE(r->played.size(), 0);
        QVERIFY(!r->model.messageText().isEmpty());
        // The row reloads although no player page was opened.
        QCOMPARE(reloaded.count(), 1);
        QTRY_VERIFY(r->model.messageText().isEmpty());
    }

    // A flow of the row that fails past the play flow's own handling (here the
    // player page cannot be made) shows its text in the message bar; the
    // warning card keeps showing only the provider session's text.
    void aFailedFlowShowsTheMessageBarNotTheWarningCard() {
        storeProgress();
        auto r = rig();
        waitLoaded(r->model, 2);
        // Replaces the recording opener that rig() installed. The source resolves as usual, and
        // the failure comes only when the page is to be opened.
        r->model.setPlayerPageOpener(
            [](shell::Navigator&, shell::PlayerPageRequest) -> QCoro::Task<void> {
                throw UserFacingError(QStringLiteral("No se pudo abrir el reproductor."));
                co_return;
            });
        QSignalSpy inputs(&r->model, &HomeScreenModel::inputsChanged);
        r->model.openContinueWatching(indexOf(r->model, series_)); // the next episode: no dialog
        QTRY_COMPARE(r->model.messageText(), QStringLiteral("No se pudo abrir el reproductor."));
        // isNull() is stricter than isEmpty(): the warning text must not have been set at all.
        QVERIFY(r->model.warningText().isNull());
        // The failure must not pass through the model's inputs either, so no change of them is
        // signalled.
        QCOMPARE(inputs.count(), 0);
    }
};

QTEST_MAIN(ContinueWatchingTest)
#include "tst_continue_watching.moc"
