// The player's pure rules: time texts, the seek preview's steps on a fake
// clock, the live layout's geometry, the guide's order and current
// programme, track labels and the preferred subtitle.
#include "common/translation.h"
#include "platform/secure_store.h"
#include "playback/channel_guide.h"
#include "playback/live_layout.h"
#include "playback/playback_time.h"
#include "playback/seek_preview.h"
#include "playback/subtitle_preference.h"
#include "playback/track_labels.h"
#include "playback/track_options.h"
#include "support/run_task.h"

#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using std::chrono::milliseconds;

namespace {

// Parses "hh:mm" on one fixed day into local time, because the ISO text carries no offset.
// at("19:30") reads "2026-12-01T19:30:00". The hour needs both digits, since Qt returns an invalid
// date for text that does not match the format.
QDateTime at(const char* hhmm) {
    return QDateTime::fromString(QStringLiteral("2026-12-01T") + QString::fromLatin1(hhmm) +
                                     QStringLiteral(":00"),
                                 Qt::ISODate);
}

// Start and end stay optional so that a test can build a programme with an open side, which
// orderGuide and isNowProgram have to handle.
catalog::EpgProgram program(const QString& title, std::optional<QDateTime> start,
                            std::optional<QDateTime> end) {
    catalog::EpgProgram p;
    p.title = title;
    p.start = start;
    p.end = end;
    return p;
}

// A missing language or title is passed as an empty optional, not as empty text. The bitmap flag
// is no parameter here: tests that need a graphic track set it on the list afterwards.
SubtitleTrack subtitle(const QString& id, catalog::OptText language, catalog::OptText title = {},
                       bool forced = false) {
    SubtitleTrack t;
    t.id = id;
    t.language = language;
    t.title = title;
    t.forced = forced;
    return t;
}

} // namespace

// Plain rule checks without a window. Qt Test runs the private slots in order and feeds a slot
// from its "_data" partner, one run per row. Time is passed in as a number or a QDateTime, so no
// check waits on a real clock.
class TestPlayerControlsRules : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test and each data row. The preference cache is shared by the whole
    // process, so without the reset a language cached for one row would answer for the next.
    void init() { SubtitlePreference::resetCache(); }

    void formatsPlaybackTime_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("75 s") << qint64(75000) << "01:15";
        // 3725 s is 1 h, 2 min and 5 s. The hour appears only when there is one and is not padded,
        // while the minutes after it are.
        QTest::newRow("3725 s") << qint64(3725000) << "1:02:05";
        // A position below zero shows as the start, with no minus sign.
        QTest::newRow("negative") << qint64(-5000) << "00:00";
        QTest::newRow("59:59") << qint64(3599000) << "59:59";
        QTest::newRow("60:00") << qint64(3600000) << "1:00:00";
        // 61999 ms is 61.999 s. Rounding would show 01:02, ahead of the second being played.
        QTest::newRow("fractions truncate") << qint64(61999) << "01:01";
    }
    void formatsPlaybackTime() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatPlaybackTime(milliseconds(ms)), text);
    }

    void formatsClockTimes() {
        // Both parts are below ten, so the text proves the padding of hour and minute.
        const QDateTime local(QDate(2026, 12, 1), QTime(7, 5));
        QCOMPARE(formatClock(local), QStringLiteral("07:05"));
        // A programme without a time gets a placeholder of the same width as a real time.
        QCOMPARE(guideTimeText(std::nullopt), QStringLiteral("--:--"));
        QCOMPARE(guideTimeText(local), QStringLiteral("07:05"));
    }

    // Holding Right from 10:00: +10 s per accepted step, +30 s once held 2 s,
    // +60 s after 4 s; repeats every 50 ms move at most once per 150 ms.
    void seekPreviewAccelerates() {
        SeekPreview preview;
        // The bounds are in milliseconds, position first and duration second, while targets are in
        // whole seconds: 600000 ms plus one 10 s step gives 610.
        const SeekBounds bounds{600000, 7200000};
        qint64 now = 1000;
        // The first step is accepted at once; the 150 ms gap applies to the ones after it.
        QVERIFY(preview.step(true, now, bounds));
        QCOMPARE(*preview.targetSeconds(), 610);
        QList<qint64> accepted;
        qint64 last = 610;
        for (int i = 0; i < 100; ++i) {
            now += 50;
            // The return value is not needed here: an accepted step shows as a changed target. The
            // end of the film cannot hide one, as even 34 steps of 60 s from 610 reach 2650 s, far
            // below 7200.
            preview.step(true, now, bounds);
            if (*preview.targetSeconds() != last) {
                accepted << *preview.targetSeconds() - last;
                last = *preview.targetSeconds();
            }
        }
        // 5 s of repeats: steps 150 ms apart, the first ones 10 s each.
        QCOMPARE(accepted.first(), 10);
        // The hold began at 1000, so the 30 s steps start around 3000 on this clock and the 60 s
        // steps around 5000. The loop ends at 6000, well inside the last stage.
        QVERIFY(accepted.contains(30));
        QCOMPARE(accepted.last(), 60);
        // 5000 / 150 is 33 in whole numbers, so 34 steps are the most the 150 ms gap could let
        // through.
        QVERIFY(accepted.size() <= 5000 / 150 + 1);
        // The target is only a preview until it is taken.
        QCOMPARE(preview.take(), std::optional<qint64>(last));
        // Taking the target also ends the preview, so the same target cannot be taken twice.
        QVERIFY(!preview.active());
    }

    // Positions are in milliseconds and targets in seconds, against a duration of 100 s.
    void seekPreviewClamps_data() {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("target");
        // 4 s minus 10 s would be -6 s and stops at 0.
        QTest::newRow("below zero") << false << qint64(4000) << qint64(0);
        // 95.5 s plus 10 s would pass the end and stops at the duration, 100 s.
        QTest::newRow("past the end") << true << qint64(95500) << qint64(100);
        // 12900 ms counts as 12 s before the step is added, so the target is 22 and not 23.
        QTest::newRow("whole seconds") << true << qint64(12900) << qint64(22);
    }
    void seekPreviewClamps() {
        QFETCH(bool, forward);
        QFETCH(qint64, position);
        QFETCH(qint64, target);
        SeekPreview preview;
        preview.step(forward, 0, SeekBounds{position, 100000});
        QCOMPARE(*preview.targetSeconds(), target);
        // 200 ms is more than the 150 ms gap, so this step is not held back by the rate limit. It
        // pushes again from a target that may already sit on a bound and must stay inside.
        preview.step(forward, 200, SeekBounds{position, 100000});
        QVERIFY(*preview.targetSeconds() >= 0 && *preview.targetSeconds() <= 100);
    }

    void liveLayoutGeometry_data() {
        QTest::addColumn<QSizeF>("available");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<qreal>("panelWidth");
        QTest::addColumn<qreal>("videoHeight");
        // The panel takes 32 % of the width: 1280 * 0.32 = 409.6. The video gets what is left
        // after a gap of 16, which is 854.4, and at 16:9 that is 480.6 high.
        QTest::newRow("1280x720") << QSizeF(1280, 720) << true << 409.6
                                  << (1280 - 409.6 - 16) * 9 / 16;
        // 32 % of 700 would be 224, so the lower bound of 280 applies. The 296 is that panel plus
        // the gap of 16.
        QTest::newRow("700x400 lower bound")
            << QSizeF(700, 400) << true << 280.0 << (700 - 296.0) * 9 / 16;
        // 32 % of 1600 would be 512, so the upper bound of 420 applies. The 436 is again the panel
        // plus the gap.
        QTest::newRow("1600x900 upper bound")
            << QSizeF(1600, 900) << true << 420.0 << (1600 - 436.0) * 9 / 16;
        // In a column both parts have the full width: 600 * 9 / 16 = 337.5.
        QTest::newRow("600x800 column") << QSizeF(600, 800) << false << 600.0 << 337.5;
        // Width alone does not decide: 1000 is wider than the 700 above, yet this low window gets
        // the column. At 16:9 the video would need 562.5, more than the window has, so its height
        // is cut to 137.5, which is 55 % of 250.
        QTest::newRow("1000x250 column") << QSizeF(1000, 250) << false << 1000.0 << 137.5;
    }
    void liveLayoutGeometry() {
        QFETCH(QSizeF, available);
        QFETCH(bool, wide);
        QFETCH(qreal, panelWidth);
        QFETCH(qreal, videoHeight);
        const LiveLayoutGeometry g = liveLayout(available);
        QCOMPARE(g.wide, wide);
        // The comparison is relative, because values such as 409.6 have no exact binary form. It
        // suits these rows since none of them expects zero.
        QVERIFY(qFuzzyCompare(g.panel.width(), panelWidth));
        QVERIFY2(qFuzzyCompare(g.video.height(), videoHeight),
                 qPrintable(QString::number(g.video.height())));
        if (wide) {
            QCOMPARE(g.panel.height(), available.height());
            // The small tolerance absorbs rounding in the sum of video width, gap and panel width.
            QVERIFY(g.video.right() <= g.panel.left() - 16 + 0.001);
        } else {
            // No gap in the column: the panel starts where the video ends and fills the rest of
            // the height.
            QCOMPARE(g.panel.top(), g.video.bottom());
            QCOMPARE(g.panel.bottom(), available.height());
        }
    }

    void ordersTheGuide() {
        const QDateTime now = at("19:30");
        // The list is out of order on purpose, so the result cannot come from keeping the input
        // order.
        const QList<catalog::EpgProgram> guide{
            program(QStringLiteral("18"), at("18:00"), at("19:00")),
            program(QStringLiteral("19"), at("19:00"), at("20:00")),
            program(QStringLiteral("20"), at("20:00"), at("21:00")),
            program(QStringLiteral("17"), at("17:00"), at("18:00")),
            program(QStringLiteral("open"), at("21:00"), std::nullopt)};
        QStringList order;
        for (const auto& p : orderGuide(guide, now))
            order << p.title;
        // At 19:30 the programmes that have not ended come first by start time, the one without an
        // end among them. Those already over follow, also by start: 17 before 18.
        QCOMPARE(order, (QStringList{"19", "20", "open", "17", "18"}));
        // The indexes refer to the unsorted input: guide[1] runs from 19:00 to 20:00, guide[0] is
        // over and guide[2] has not begun.
        QVERIFY(isNowProgram(guide[1], now));
        QVERIFY(!isNowProgram(guide[0], now));
        QVERIFY(!isNowProgram(guide[2], now));
        // One known side is enough: without an end a programme that has started counts as current,
        // and without a start one that has not ended does. With neither side it does not.
        QVERIFY(isNowProgram(program(QStringLiteral("x"), at("19:00"), std::nullopt), now));
        QVERIFY(isNowProgram(program(QStringLiteral("x"), std::nullopt, at("20:00")), now));
        QVERIFY(!isNowProgram(program(QStringLiteral("x"), std::nullopt, std::nullopt), now));
    }

    void namesLanguages_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // The region matters here: es-419 has a name of its own, while es-ES shares the plain one.
        QTest::newRow("es-419") << "es-419"
                                << "Español (Latinoamérica)";
        QTest::newRow("es-ES") << "es-ES"
                               << "Español";
        // Spaces around the code are ignored, and the three-letter form gives the same name as
        // "es".
        QTest::newRow("spa") << " spa "
                             << "Español";
        QTest::newRow("pt_BR") << "pt_BR"
                               << "Portugués";
        // An unknown code is shown as it is rather than dropped.
        QTest::newRow("unknown") << "xx"
                                 << "xx";
        // "und" means undetermined in ISO 639, so there is no name to show, whatever the case of
        // the letters.
        QTest::newRow("und") << "UND"
                             << "";
        QTest::newRow("empty") << "  "
                               << "";
    }
    void namesLanguages() {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(languageDisplayName(code).value_or(QString()), name);
    }

    void labelsTracks() {
        QCOMPARE(trackLabel(QStringLiteral("Audio"), std::nullopt, std::nullopt),
                 QStringLiteral("Audio"));
        // The parts come in a fixed order: language, trimmed title, forced mark. With any of them
        // present the fallback "S" is not used.
        QCOMPARE(trackLabel(QStringLiteral("S"), QStringLiteral(" Director "),
                            QStringLiteral("eng"), true),
                 QStringLiteral("Inglés · Director · Forzados"));
        // A title that only repeats the language code adds nothing.
        QCOMPARE(trackLabel(QStringLiteral("S"), QStringLiteral("ENG"), QStringLiteral("eng")),
                 QStringLiteral("Inglés"));
        // Labels that occur once keep their text; repeated ones are numbered in list order.
        QCOMPARE(numberDuplicateLabels({"Inglés", "Español", "Inglés"}),
                 (QStringList{"Inglés 1", "Español", "Inglés 2"}));

        QList<SubtitleTrack> tracks{subtitle("1", QStringLiteral("eng")),
                                    subtitle("2", QStringLiteral("eng")), subtitle("3", {}),
                                    subtitle("4", QStringLiteral("spa"))};
        tracks[3].bitmap = true;
        // "Ninguno" is put in front, so an option's index is one more than its track's: options[2]
        // is track "2", and options[4] is the bitmap track.
        const auto options = subtitleTrackOptions(tracks, QStringLiteral("2"));
        QStringList labels;
        for (const auto& o : options)
            labels << o.label;
        QCOMPARE(labels, (QStringList{"Ninguno", "Inglés 1", "Inglés 2", "Subtítulos",
                                      "Español (formato gráfico)"}));
        QVERIFY(!options[0].selected);
        QVERIFY(options[2].selected);
        // A graphic track is listed so that the user sees it exists, but it cannot be chosen.
        QVERIFY(!options[4].enabled && !options[4].selected);
        AudioTrack only;
        only.id = QStringLiteral("1");
        // A lone track without language or title gets the fallback word without a number.
        QCOMPARE(audioTrackOptions({only}).first().label, QStringLiteral("Audio"));
    }

    void keysSubtitleLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        // Keys use the short code, so a choice made on a "spa" track also matches one marked "es".
        QTest::newRow("spa") << "spa"
                             << ""
                             << "es";
        QTest::newRow("pt-BR") << "pt-BR"
                               << ""
                               << "pt";
        // Even for an unknown code the region is cut off and the underscore is accepted as
        // separator.
        QTest::newRow("unknown code kept") << "xx_YY"
                                           << ""
                                           << "xx";
        // Without a usable language the title becomes the key, trimmed and in lower case. The
        // "label:" prefix keeps it apart from language codes.
        QTest::newRow("title when und") << "und"
                                        << " Comentarios "
                                        << "label:comentarios";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "";
    }
    void keysSubtitleLanguages() {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, key);
        // The data columns are plain text, so an empty one is turned into a missing value here.
        const auto track = subtitle("1", language.isEmpty() ? catalog::OptText() : language,
                                    title.isEmpty() ? catalog::OptText() : title);
        QCOMPARE(SubtitlePreference::languageKey(track).value_or(QString()), key);
    }

    void choosesThePreferredSubtitle_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosen");
        // Tracks 2 and 3 are both Spanish. Track 2 comes first in the list but is forced, so 3
        // wins.
        QTest::newRow("unforced Spanish first") << "es"
                                                << "3";
        QTest::newRow("by title") << "label:comentarios"
                                  << "5";
        // Track 6 is the only French one, so it is taken although it is forced.
        QTest::newRow("forced when alone") << "fr"
                                           << "6";
        // The one German track is the bitmap one set up below, so nothing is chosen.
        QTest::newRow("bitmap never") << "de"
                                      << "";
        QTest::newRow("nothing stored") << ""
                                        << "";
    }
    void choosesThePreferredSubtitle() {
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        // The value is put straight into the store, past save(). findPreferred has to read it from
        // there, since init() has emptied the cache.
        auto store = std::make_shared<platform::MemorySecureStore>();
        if (!stored.isEmpty())
            store->values.insert(kSubtitleLanguageKey, stored);
        QList<SubtitleTrack> tracks{subtitle("1", QStringLiteral("eng")),
                                    subtitle("2", QStringLiteral("spa"), {}, true),
                                    subtitle("3", QStringLiteral("spa")),
                                    subtitle("4", QStringLiteral("ger")),
                                    subtitle("5", {}, QStringLiteral("Comentarios")),
                                    subtitle("6", QStringLiteral("fre"), {}, true)};
        tracks[3].bitmap = true;
        const auto found = test::runTask(SubtitlePreference::findPreferred(store, tracks));
        QCOMPARE(found ? found->id : QString(), chosen);
    }

    void savesThePreferenceOnceAndForgetsIt() {
        auto store = std::make_shared<platform::MemorySecureStore>();
        test::runTask(SubtitlePreference::save(store, subtitle("3", QStringLiteral("spa"))));
        // The track says "spa" but the stored value is its key, not the raw code or the track's
        // id.
        QCOMPARE(store->values.value(kSubtitleLanguageKey), QStringLiteral("es"));
        // The cache answers from here on: storage is read at most once per run.
        store->values.insert(kSubtitleLanguageKey, QStringLiteral("en"));
        auto found = test::runTask(SubtitlePreference::findPreferred(
            store, {subtitle("1", QStringLiteral("eng")), subtitle("2", QStringLiteral("es"))}));
        // The store now says "en", which would pick track 1. Track 2 can only come from the "es"
        // remembered by save().
        QCOMPARE(found->id, QStringLiteral("2"));
        // A track without any key changes nothing; none deletes the value.
        test::runTask(SubtitlePreference::save(store, subtitle("9", {})));
        // "en" was planted behind the cache's back, so finding it untouched shows that this save
        // wrote nothing.
        QCOMPARE(store->values.value(kSubtitleLanguageKey), QStringLiteral("en"));
        // An empty choice means the user picked no subtitles, and that removes the stored value
        // instead of storing an empty one.
        test::runTask(SubtitlePreference::save(store, std::nullopt));
        QVERIFY(!store->values.contains(kSubtitleLanguageKey));
        found = test::runTask(
            SubtitlePreference::findPreferred(store, {subtitle("2", QStringLiteral("es"))}));
        QVERIFY(!found);
        // A failing store never reaches the caller.
        SubtitlePreference::resetCache();
        // The cache has to be empty at this point, or the remembered answer would be used and the
        // failing read not reached.
        store->failReads = true;
        QVERIFY(!test::runTask(SubtitlePreference::findPreferred(store, {})));
    }
};

// Supplies main() with an application object and runs the class. The .moc include after it is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPlayerControlsRules)
#include "tst_player_controls_rules.moc"
