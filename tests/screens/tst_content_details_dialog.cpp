// The details dialog's state (details load, facts, favorite button, answers
// after closing), the play flow with a recording player page, the message
// bar's text of a failure and the running-time texts.
#include "catalog/core/content_details.h"
#include "common/error_text.h"
#include "common/errors.h"
#include "common/translation.h"
#include "screens/content_details_dialog_model.h"
#include "screens/play_flow.h"
#include "screens/tile_text.h"
#include "support/gate.h"
#include "support/null_catalog_roles.h"
#include "support/run_task.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace vindrel;
using namespace vindrel::screens;
using catalog::CatalogItem;
using catalog::ContentDetails;

namespace {

// Each call builds a fresh item, so a test may change its copy. The rating 6,25 is shown as 6,3,
// which tells a formatted rating from one passed through as it is. No description is set, so tests
// that need one add it.
CatalogItem movie() {
    CatalogItem item;
    item.id = QStringLiteral("7");
    item.name = QStringLiteral("Película <b>7</b>");
    item.content_type = catalog::ContentType::vod;
    item.rating = QStringLiteral("6,25");
    item.runtime = QStringLiteral("95 min");
    item.icon = QStringLiteral("http://127.0.0.1/p/7.jpg");
    return item;
}

// Only what the play flow asks for.
class SourceCatalog final : public test::NullCatalogRoles {
  public:
    // While this is empty the source resolves. Once set, the same catalog fails with this text, so
    // one test can cover both outcomes.
    std::optional<QString> failure;
    // The co_return makes this a coroutine, so the exception is kept in the task and comes out
    // where the task is awaited, not at the call.
    QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(CatalogItem item, std::optional<catalog::CatalogEpisode>) override {
        if (failure)
            throw UserFacingError(*failure);
        catalog::PlaybackSource s;
        // Built from the item's id, so id 7 gives movie/7.mkv and the test can see that the right
        // item was asked for.
        s.url = QStringLiteral("http://127.0.0.1/movie/") + item.id + QStringLiteral(".mkv");
        s.title = item.name;
        co_return s;
    }
};

} // namespace

class ContentDetailsDialogTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before every test and every data row. The language is shared by the whole process and
    // the expected texts are Spanish, so it is set before any text is made.
    void init() { appLanguageNotifier().setValue(AppLanguage::es); }

    // The details come first, then the item, then a fixed sentence. A text of blanks counts as
    // missing, and the chosen text is shown trimmed.
    void descriptionPrefersTheDetails_data() {
        QTest::addColumn<QString>("fromDetails");
        QTest::addColumn<QString>("fromItem");
        QTest::addColumn<QString>("shown");
        QTest::newRow("details") << " Trama "
                                 << "Resumen"
                                 << "Trama";
        QTest::newRow("blank details") << "  "
                                       << "Resumen"
                                       << "Resumen";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "No hay descripción disponible.";
    }
    void descriptionPrefersTheDetails() {
        QFETCH(QString, fromDetails);
        QFETCH(QString, fromItem);
        QFETCH(QString, shown);
        CatalogItem item = movie();
        item.description = fromItem;
        ContentDetails details;
        details.description = fromDetails;
        ContentDetailsDialogModel dialog(
            item, std::nullopt, [details]() -> QCoro::Task<ContentDetails> { co_return details; },
            false, {});
        // Loading begins with start(), not with the constructor, and may end later, so the test
        // waits for loaded() before it reads a text.
        dialog.start();
        QTRY_VERIFY(dialog.loaded());
        QCOMPARE(dialog.description(), shown);
    }

    void factsAndPosterComeFromDetailsOrTheItem() {
        ContentDetails details;
        details.genre = QStringLiteral(" Drama ");
        // Two blanks, not an empty text: they must count as missing so that the item's rating
        // stays.
        details.rating = QStringLiteral("  ");
        ContentDetailsDialogModel dialog(
            movie(), QStringLiteral(" Estrenos "),
            [details]() -> QCoro::Task<ContentDetails> { co_return details; }, false, {});
        QVERIFY(!dialog.loaded());
        QCOMPARE(dialog.ratingText(), QStringLiteral("6,3")); // the item's until details arrive
        dialog.start();
        QTRY_VERIFY(dialog.loaded());
        QCOMPARE(dialog.genre(), QStringLiteral("Drama"));
        // Neither the details nor the item was given a year here, so the text is empty.
        QCOMPARE(dialog.year(), QString());
        // The category comes from the constructor's second argument, trimmed like the genre.
        QCOMPARE(dialog.category(), QStringLiteral("Estrenos"));
        QCOMPARE(dialog.duration(), QStringLiteral("95 min"));
        QCOMPARE(dialog.ratingText(), QStringLiteral("6,3"));
        QCOMPARE(dialog.posterUrl(), QStringLiteral("http://127.0.0.1/p/7.jpg"));

        // The poster has two sizes, and the step between them lies above 500 and no later than
        // 520. The height is 1.48 times the width: 116 gives 171.68 and 210 gives 310.8. The
        // heights are compared with a tolerance because such products are not exact in binary.
        QCOMPARE(dialog.posterWidth(500), 116.0);
        QVERIFY(qFuzzyCompare(dialog.posterHeight(500), 171.68));
        QCOMPARE(dialog.posterWidth(520), 210.0);
        QVERIFY(qFuzzyCompare(dialog.posterHeight(520), 310.8));
    }

    // The gate holds the loader back until the dialog is closed, which fixes the order: start,
    // close, answer.
    void answersAfterClosingChangeNothing() {
        test::Gate gate;
        ContentDetails details;
        details.description = QStringLiteral("tarde");
        ContentDetailsDialogModel dialog(movie(), std::nullopt,
                                         [&gate, details]() -> QCoro::Task<ContentDetails> {
                                             // The loader stops here until the gate opens. A
                                             // coroutine lambda reads its captures from the lambda
                                             // object, not from its own frame, so that object has
                                             // to stay alive until the loader has resumed and
                                             // returned details.
                                             co_await qCoro(&gate, &test::Gate::opened);
                                             co_return details;
                                         },
                                         false, {});
        dialog.start();
        // Created after start(), so signals sent by start() itself do not count.
        QSignalSpy changed(&dialog, &ContentDetailsDialogModel::detailsChanged);
        dialog.close();
        gate.release();
        // Gives the late answer its chance to arrive. Without it the checks below could pass
        // merely because nothing had been delivered yet.
        QCoreApplication::processEvents();
        QVERIFY(changed.isEmpty());
        QVERIFY(!dialog.loaded());
        QCOMPARE(dialog.description(), QStringLiteral("No hay descripción disponible."));
    }

    void aFailingLoaderLeavesTheItemTexts() {
        CatalogItem item = movie();
        item.description = QStringLiteral("Resumen");
        ContentDetailsDialogModel dialog(item, std::nullopt,
                                         []() -> QCoro::Task<ContentDetails> {
                                             // The co_return below is never reached but makes the
                                             // lambda a coroutine. Without it the exception would
                                             // leave the call itself instead of travelling in the
                                             // task.
                                             throw std::runtime_error("boom");
                                             co_return {};
                                         },
                                         false, {});
        dialog.start();
        // loaded() turns true after a failure too: it says that loading has ended, not that it
        // succeeded.
        QTRY_VERIFY(dialog.loaded());
        QCOMPARE(dialog.description(), QStringLiteral("Resumen"));
    }

    void favoriteButtonTogglesOrSaysItFailed() {
        bool fail = false;
        bool state = false;
        // fail and state are captured by reference, so the test can switch the callback to failing
        // between two toggles of the same dialog.
        ContentDetailsDialogModel dialog(
            movie(), std::nullopt, []() -> QCoro::Task<ContentDetails> { co_return {}; }, false,
            [&]() -> QCoro::Task<bool> {
                if (fail)
                    throw std::runtime_error("database is locked");
                state = !state;
                co_return state;
            });
        // Set before a message is shown, and short so that the wait for the bar to go stays brief.
        dialog.setMessageBarTime(std::chrono::milliseconds(50));
        test::runTask(dialog.toggleFavoriteFlow());
        QVERIFY(dialog.isFavorite());
        fail = true;
        // Has to be announced before the warning is logged. The test also fails if this exact
        // warning does not come.
        QTest::ignoreMessage(QtWarningMsg, "details: the favorite state could not be changed");
        test::runTask(dialog.toggleFavoriteFlow());
        // The callback throws before it flips state, so the button has to keep the last answer it
        // received, which was true.
        QVERIFY(dialog.isFavorite());
        QCOMPARE(dialog.messageText(), QStringLiteral("No se pudo actualizar favoritos."));
        QTRY_VERIFY(dialog.messageText().isEmpty()); // the bar goes after its time
    }

    void playOpensThePlayerPageWithTheResolvedSource() {
        SourceCatalog catalog;
        shell::Navigator navigator;
        QObject screen;
        QList<shell::PlayerPageRequest> opened;
        QStringList messages;
        // The context gets plain addresses of the locals above, so they are declared first and
        // outlive both runs of the flow.
        PlayContext context{
            &catalog, &navigator,
            [&](shell::Navigator&, shell::PlayerPageRequest r) -> QCoro::Task<void> {
                // Records the request and returns at once, as if the player page had been closed
                // immediately.
                opened << r;
                co_return;
            },
            &screen, [&](const QString& text) { messages << text; }};
        test::runTask(openPlayer(context, movie()));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].item, movie());
        QCOMPARE(opened[0].source.url, QStringLiteral("http://127.0.0.1/movie/7.mkv"));
        QVERIFY(!opened[0].episode);
        QVERIFY(!opened[0].startPositionMs); // the player resumes by itself
        QVERIFY(messages.isEmpty());

        // From here the same context meets a catalog that fails. The text carries a leading
        // "Exception: " to show that the label is removed on this path as well.
        catalog.failure =
            QStringLiteral("Exception: Este episodio no tiene una dirección reproducible.");
        test::runTask(openPlayer(context, movie()));
        // Still the one request from the first run: a source that cannot be resolved opens no
        // page.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(messages, QStringList{"Este episodio no tiene una dirección reproducible."});
    }

    // Kind 0 is a UserFacingError, whose text is shown without its leading label. Kind 1 is a
    // std::runtime_error, which gives the general sentence whatever its text says.
    void messageBarText_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        const QString generic =
            QStringLiteral("No se pudo completar la operación. Inténtalo de nuevo.");
        QTest::newRow("format label") << 0 << "FormatException: Dirección no válida"
                                      << "Dirección no válida";
        QTest::newRow("exception label") << 0 << "Exception: Sin señal"
                                         << "Sin señal";
        QTest::newRow("plain") << 0 << "Sin señal"
                               << "Sin señal";
        QTest::newRow("database text") << 1 << "SQLite: no such table streams" << generic;
        // The raw text includes the login parts of a stream address, which must not reach the
        // screen.
        QTest::newRow("address in a raw failure")
            << 1 << "http://u:p@127.0.0.1/live/u/p/1.ts failed" << generic;
    }
    void messageBarText() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The failure is handed over as an exception_ptr without being thrown here, and its type
        // is still there for errorBarText to tell apart.
        const std::exception_ptr failure =
            kind == 0 ? std::make_exception_ptr(UserFacingError(message))
                      : std::make_exception_ptr(std::runtime_error(message.toStdString()));
        QCOMPARE(errorBarText(failure), shown);
    }

    // Minutes are rounded with halves going up: 89 s is 1.48 and gives 1, 90 s is 1.5 and gives 2.
    // One second still reads "0 min", so "no text" depends on the seconds being zero or less, not
    // on the rounded minutes.
    void runningTimeTexts_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("a second") << qint64(1) << "0 min";
        QTest::newRow("under half a minute") << qint64(29) << "0 min";
        QTest::newRow("half a minute") << qint64(30) << "1 min";
        QTest::newRow("89 s") << qint64(89) << "1 min";
        QTest::newRow("90 s rounds up") << qint64(90) << "2 min";
        QTest::newRow("zero") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-5) << "";
    }
    void runningTimeTexts() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // A missing value and an empty text look the same after value_or, so the rows with ""
        // accept either.
        QCOMPARE(catalog::secondsAsMinutesText(seconds).value_or(QString()), text);
    }
};

QTEST_MAIN(ContentDetailsDialogTest)
#include "tst_content_details_dialog.moc"
