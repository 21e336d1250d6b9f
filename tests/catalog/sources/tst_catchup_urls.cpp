/*
 * Checks when a past programme can be watched again and which address is then built for it, across
 * the catch-up modes a playlist can name. Most tests are tables: rows hold plain text and numbers,
 * small helpers turn them into optional values and dates, and the URL table reduces each result to
 * one text, whether address or refusal. The present moment is passed in as a fixed value, so
 * results don't depend on the clock. Times are given at several UTC offsets because only the
 * instant may count.
 */
#include "catalog/sources/catchup_urls.h"
#include "common/errors.h"
#include "common/translation.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

// Ages and the {now} placeholders are measured from this moment, so changing it means
// recalculating N and the expected offsets below.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2024-03-06T08:30:15Z"), Qt::ISODate);
constexpr qint64 kDay = 24 * 60 * 60;
// Relative times in the canCatchup table that stand for "no time".
constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

QDateTime at(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

OptText opt(const QString& text) {
    if (text == u"<none>")
        return std::nullopt;
    return text;
}

// Moves the instant first and then rewrites it at another offset, so the same row can be tried
// with different local clock readings without changing when it happens.
std::optional<QDateTime> relativeToNow(qint64 seconds, int zoneOffset) {
    if (seconds == kNoTime)
        return std::nullopt;
    return kNow.addSecs(seconds).toOffsetFromUtc(zoneOffset);
}

// The URL text, or the text of the user-facing refusal, or "<format>" for a text that
// is not a URL.
template <typename F> QString outcome(F&& f) {
    try {
        // Fully encoded text shows escapes as they would be sent, so "%2F" in a password stays
        // distinct from a real slash and unexpanded braces appear as %7B and %7D.
        return f().toString(QUrl::FullyEncoded);
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const FormatError&) {
        return QStringLiteral("<format>");
    }
}

// These texts tell the reasons for a refusal apart: the channel's address doesn't fit the mode,
// the mode is unknown, data is missing, or the result can't be played.
const QString kRefusedChannel =
    QStringLiteral("Esta lista no permite volver a ver programas de este canal.");
const QString kRefusedFormat =
    QStringLiteral("Esta lista no permite volver a ver programas en este formato.");
const QString kMissingData = QStringLiteral("Faltan datos para volver a ver este programa.");
const QString kNotPlayable = QStringLiteral("No se pudo reproducir este contenido.");

// Programme 20:04:05.250Z to 21:04:04.250Z (3,599 s), now 2024-03-06T08:30:15Z.
const QString S = QStringLiteral("1709669045");
// Unix seconds with the milliseconds dropped. End minus start is 1709672644 - 1709669045 = 3599,
// one second short of an hour, which makes rounding up (60 minutes) and down (59) give different
// results.
const QString E = QStringLiteral("1709672644");
const QString N = QStringLiteral("1709713815");
// Covers both the ${...} and {...} spellings, divisors after a colon, a zero divisor and one too
// large for 64 bits.
const QString kAllPlaceholders = QStringLiteral(
    "?a=${end}&b=${start}&c=${now}&d=${timestamp}&e=${duration}&f={utcend}&g={utc}&h={lutc}"
    "&i={current_utc}&j={duration}&k={durmin}&l={offset}&m={duration:60}&n={offset:3600}"
    "&o={duration:0}&p={Y}{m}{d}{H}{M}{S}&q={duration:99999999999999999999999}");

} // namespace

class CatchupUrlsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { appLanguageNotifier().setValue(AppLanguage::es); }

    // Start and end are seconds relative to kNow, negative for the past. Most rows change one
    // condition from a case that passes, so a failing row points to the rule that broke.
    void replayable_data() {
        QTest::addColumn<int>("provider");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<int>("zoneOffset");
        QTest::addColumn<bool>("archiveEnabled");
        QTest::addColumn<bool>("hasArchive");
        QTest::addColumn<int>("archiveDays");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("catchupDays");
        QTest::addColumn<bool>("expected");
        // Enums travel through the table as int and are cast back in the test.
        const int x = int(ProviderKind::xtream), m = int(ProviderKind::m3u);
        const int live = int(ContentType::live), vod = int(ContentType::vod);
        // clang-format off
        QTest::newRow("ended a second ago") << x << live << -3600LL << -1LL << 0 << true << false << 0 << "<none>" << 0 << true;
        // The end must be strictly before now: one second ago passes, exactly now doesn't.
        QTest::newRow("ends now") << x << live << -3600LL << 0LL << 0 << true << false << 0 << "<none>" << 0 << false;
        QTest::newRow("still running") << x << live << -3600LL << 60LL << 0 << true << false << 0 << "<none>" << 0 << false;
        QTest::newRow("not a channel") << x << vod << -3600LL << -1LL << 0 << true << false << 0 << "<none>" << 0 << false;
        QTest::newRow("no start") << x << live << kNoTime << -1LL << 0 << true << false << 0 << "<none>" << 0 << false;
        QTest::newRow("no end") << x << live << -3600LL << kNoTime << 0 << true << false << 0 << "<none>" << 0 << false;
        QTest::newRow("end not after start") << x << live << -60LL << -60LL << 0 << true << false << 0 << "<none>" << 0 << false;
        // For this provider kind a flag on the channel or the programme is required; a catch-up
        // mode alone doesn't count.
        QTest::newRow("xtream without flags") << x << live << -3600LL << -1LL << 0 << false << false << 0 << "default" << 0 << false;
        // The programme's own flag is enough even when the channel's is off, and the start, two
        // days back, lies within the three-day limit.
        QTest::newRow("programme flag, in days") << x << live << -2 * kDay << -2 * kDay + 60 << 0 << false << true << 3 << "<none>" << 0 << true;
        QTest::newRow("xtream day limit exact") << x << live << -kDay << -kDay + 60 << 0 << true << false << 1 << "<none>" << 0 << true;
        // The limit is measured from the start, not the end. With 1 day, a start 86400 s ago is
        // accepted and one 86401 s ago is refused, though this programme ended within the day.
        QTest::newRow("xtream day limit passed") << x << live << -kDay - 1 << -kDay + 60 << 0 << true << false << 1 << "<none>" << 0 << false;
        QTest::newRow("xtream zero limit") << x << live << -400 * kDay << -399 * kDay << 0 << true << false << 0 << "<none>" << 0 << true;
        // catchup_days is 1 and the programme is ten days old, but that field has no effect for
        // this provider kind.
        QTest::newRow("xtream ignores m3u days") << x << live << -10 * kDay << -9 * kDay << 0 << true << false << 0 << "default" << 1 << true;
        // The mode is matched after trimming and in any letter case, and without a day count age
        // is not limited.
        QTest::newRow("m3u Default any case, no limit") << m << live << -400 * kDay << -399 * kDay << 0 << false << false << 0 << " Default " << 0 << true;
        QTest::newRow("m3u 3 days and a second") << m << live << -3 * kDay - 1 << -3 * kDay + 60 << 0 << false << false << 0 << "default" << 3 << false;
        QTest::newRow("m3u 3 days") << m << live << -3 * kDay << -3 * kDay + 60 << 0 << false << false << 0 << "default" << 3 << true;
        // A negative day count acts as no limit.
        QTest::newRow("m3u negative limit") << m << live << -30 * kDay << -29 * kDay << 0 << false << false << 0 << "xc" << -1 << true;
        // Here the archive flags don't help: a playlist channel needs a known mode. The URL table
        // still builds an address when the mode is absent, so this check is separate from that
        // one.
        QTest::newRow("m3u without mode") << m << live << -3600LL << -1LL << 0 << true << true << 0 << "<none>" << 0 << false;
        QTest::newRow("m3u unknown mode") << m << live << -3600LL << -1LL << 0 << false << false << 0 << "catchup" << 0 << false;
        QTest::newRow("m3u empty mode") << m << live << -3600LL << -1LL << 0 << false << false << 0 << " " << 0 << false;
        // The same instants written with other offsets: only the instant counts.
        QTest::newRow("ended, east of UTC") << m << live << -3600LL << -1LL << 5 * 3600 << false << false << 0 << "fs" << 0 << true;
        // The end is 08:31:15Z, written as 03:31:15-05:00. Comparing clock readings would take it
        // as already over at 08:30:15; comparing instants shows it still running.
        QTest::newRow("running, west of UTC") << m << live << -3600LL << 60LL << -5 * 3600 << false << false << 0 << "fs" << 0 << false;
        // The start is one second past the day limit, but at +09:00 its clock reading is nine
        // hours later, so comparing readings would wrongly let it through.
        QTest::newRow("limit, east of UTC") << m << live << -kDay - 1 << -kDay + 60 << 9 * 3600 << false << false << 0 << "fs" << 1 << false;
        // clang-format on
    }
    void replayable() {
        QFETCH(int, provider);
        QFETCH(int, type);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(int, zoneOffset);
        QFETCH(bool, archiveEnabled);
        QFETCH(bool, hasArchive);
        QFETCH(int, archiveDays);
        QFETCH(QString, mode);
        QFETCH(int, catchupDays);
        QFETCH(bool, expected);
        CatalogItem item;
        item.content_type = ContentType(type);
        item.archive_enabled = archiveEnabled;
        // Zero in the table leaves the field unset, so the rows with 0 days test a missing limit,
        // not a stored zero.
        if (archiveDays != 0)
            item.archive_duration_days = archiveDays;
        item.catchup_mode = opt(mode);
        if (catchupDays != 0)
            item.catchup_days = catchupDays;
        EpgProgram programme;
        programme.start = relativeToNow(start, zoneOffset);
        programme.end = relativeToNow(end, zoneOffset);
        // Left unset when false, so those rows test a programme that says nothing about an
        // archive.
        if (hasArchive)
            programme.has_archive = true;
        QCOMPARE(canCatchup(ProviderKind(provider), item, programme, kNow), expected);
    }

    void everyModeIsReplayable() {
        // Adding or removing a mode makes this fail, a prompt to look at the URL table as well.
        QCOMPARE(catchupModes().size(), 11);
        EpgProgram programme;
        programme.start = kNow.addSecs(-3600);
        programme.end = kNow.addSecs(-1);
        for (const QString& mode : catchupModes()) {
            CatalogItem item;
            // Upper case shows that every listed mode is matched in any letter case, and the
            // failure text names the mode that isn't.
            item.catchup_mode = mode.toUpper();
            QVERIFY2(canCatchup(ProviderKind::m3u, item, programme, kNow), qPrintable(mode));
        }
    }

    // The expected column holds the address, a refusal text or "<format>". Rows without a template
    // show what a mode builds by itself; rows with one show how the template is joined to the
    // stream address or takes its place.
    void playlistUrls_data() {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        const QString st = QStringLiteral("2024-03-05T20:04:05.250Z");
        const QString en = QStringLiteral("2024-03-05T21:04:04.250Z");
        const QString ts = QStringLiteral("http://tv.example/ch/1.ts");
        // The start in UTC, to the minute: this path format carries no seconds, so 20:04:05
        // becomes 20-04.
        const QString shiftTime = QStringLiteral("2024-03-05:20-04");
        // clang-format off
        QTest::newRow("default, no query") << ts << "default" << "<none>" << st << en
            << ts + "?utc=" + S + "&lutc=" + N;
        // The stream already has a query, so the parameters are joined with & instead of ?. The
        // empty template counts as none, and the mode is matched in upper case.
        QTest::newRow("default, query") << ts + "?token=a" << "DEFAULT" << "" << st << en
            << ts + "?token=a&utc=" + S + "&lutc=" + N;
        QTest::newRow("mode absent") << ts << "<none>" << "<none>" << st << en
            << ts + "?utc=" + S + "&lutc=" + N;
        QTest::newRow("shift") << ts << "shift" << "<none>" << st << en
            << ts + "?utc=" + S + "&lutc=" + N;
        QTest::newRow("archive") << ts << "archive" << "<none>" << st << en
            << ts + "?archive=" + S + "&archive_end=" + E;
        QTest::newRow("timeshift") << ts << "timeshift" << "<none>" << st << en
            << ts + "?timeshift=" + S + "&timenow=" + N;
        // The template's own leading & is not doubled when the stream has a query; in the next row
        // a bare template on a stream without one gets a ? in front.
        QTest::newRow("append, leading &") << ts + "?k=1" << "append" << "&s=${start}&e=${end}" << st << en
            << ts + "?k=1&s=" + S + "&e=" + E;
        QTest::newRow("append, bare") << ts << "append" << "s={utc}" << st << en
            << ts + "?s=" + S;
        // Parameters go before the fragment; added at the very end they would become part of it
        // and never be sent.
        QTest::newRow("append before fragment") << ts + "#x" << "default" << "<none>" << st << en
            << ts + "?utc=" + S + "&lutc=" + N + "#x";
        // {offset} is now minus start, 1709713815 - 1709669045 = 44770, and divided by 3600 it is
        // cut down to 12. {durmin} rounds 3599 s up to 60, while {duration:60} rounds down to 59.
        // A zero divisor leaves the placeholder as text, and the huge divisor gives 0 instead of
        // overflowing.
        QTest::newRow("every placeholder") << ts << "default" << kAllPlaceholders << st << en
            << ts + "?a=" + E + "&b=" + S + "&c=" + N + "&d=" + N + "&e=3599&f=" + E + "&g=" + S
               + "&h=" + N + "&i=" + N + "&j=3599&k=60&l=44770&m=59&n=12&o=%7Bduration:0%7D"
               + "&p=20240305200405&q=0";
        // Milliseconds are written even when zero, as the .000 of the present time shows.
        QTest::newRow("iso texts") << ts << "default" << "?s={start_iso}&e={end_iso}&n={now_iso}" << st << en
            << ts + "?s=2024-03-05T20:04:05.250Z&e=2024-03-05T21:04:04.250Z&n=2024-03-06T08:30:15.000Z";
        // A relative template is resolved against the stream address, so it replaces the last
        // segment, 1.ts, and keeps /ch/.
        QTest::newRow("relative path") << ts << "default" << "{Y}/{m}/{d}/{H}-{M}-{S}.ts" << st << en
            << "http://tv.example/ch/2024/03/05/20-04-05.ts";
        // A leading slash replaces the whole path, and the stream's ?t=1 is dropped with it.
        QTest::newRow("absolute path") << ts + "?t=1" << "shift" << "/archive/{utc}/{duration}.m3u8" << st << en
            << "http://tv.example/archive/" + S + "/3599.m3u8";
        QTest::newRow("absolute URL") << ts << "default" << "https://cdn.example/c/{utc}-{durmin}.m3u8" << st << en
            << "https://cdn.example/c/" + S + "-60.m3u8";
        // A template makes an unknown mode usable; without one, the next row is refused because
        // nothing says how to build the address.
        QTest::newRow("unknown mode with source") << ts << "vod" << "?from={utc}" << st << en
            << ts + "?from=" + S;
        QTest::newRow("unknown mode without source") << ts << "vod" << "<none>" << st << en << kRefusedFormat;
        // "live" becomes "timeshift", and the minutes and start time go in before the file name.
        // 3599 s gives 59 minutes, rounded down, unlike {durmin}. The template is ignored in this
        // mode, and the escaped slash must stay escaped or the password would split into two
        // segments.
        QTest::newRow("xc") << "http://tv.example:8080/live/user/pa%2Fss/123.ts" << "xc" << "?ignored" << st << en
            << "http://tv.example:8080/timeshift/user/pa%2Fss/59/" + shiftTime + "/123.ts";
        // "LIVE" is matched in any case and the prefix /p is kept. User, password and file are the
        // three segments after it; anything later, the query and the fragment are dropped.
        QTest::newRow("xtream, prefix, later segments dropped") << "https://tv.example/p/LIVE/u/p/9.m3u8/x?t=1#f" << "xtream" << "<none>" << st << en
            << "https://tv.example/p/timeshift/u/p/59/" + shiftTime + "/9.m3u8";
        // From 20:04:05.250 to 20:04:30 is 24.75 s, which would round down to 0 minutes, so the
        // value is raised to 1.
        QTest::newRow("xc, at least one minute") << "http://tv.example/live/u/p/1.ts" << "xc" << "<none>" << st << "2024-03-05T20:04:30Z"
            << "http://tv.example/timeshift/u/p/1/" + shiftTime + "/1.ts";
        QTest::newRow("xc without live") << "http://tv.example/u/p/1.ts" << "xc" << "<none>" << st << en << kRefusedChannel;
        // Two segments after "live" are not enough to hold user, password and file, so the channel
        // is refused.
        QTest::newRow("xc, two after live") << "http://tv.example/live/u/p" << "xc" << "<none>" << st << en << kRefusedChannel;
        // The last segment becomes archive-start-duration, keeping the .ts ending. The stream's
        // query, token included, is not carried over.
        QTest::newRow("flussonic ts") << "http://tv.example/ch/mpegts.ts?token=a" << "flussonic" << "<none>" << st << en
            << "http://tv.example/ch/archive-" + S + "-3599.ts";
        // Without a dot in the last segment there is no ending to keep, so .m3u8 is used. The
        // blank template counts as none.
        QTest::newRow("fs without dot") << "http://tv.example/ch/mpegts" << "fs" << " " << st << en
            << "http://tv.example/ch/archive-" + S + "-3599.m3u8";
        // The trailing slash means the last segment is empty; that empty segment is what gets
        // replaced, so "ch" survives.
        QTest::newRow("flussonic-hls, trailing slash") << "http://tv.example/ch/" << "flussonic-hls" << "<none>" << st << en
            << "http://tv.example/ch/archive-" + S + "-3599.m3u8";
        QTest::newRow("flussonic-ts without path") << "http://tv.example" << "flussonic-ts" << "<none>" << st << en << kRefusedChannel;
        // A template takes priority over this mode's own path form, and its query replaces the
        // stream's instead of being added to it.
        QTest::newRow("flussonic template replaces query") << "http://tv.example/ch/index.m3u8?token=a" << "flussonic" << "?from={utc}&dur={duration}" << st << en
            << "http://tv.example/ch/index.m3u8?from=" + S + "&dur=3599";
        // Start and end given at other offsets are the same instants.
        QTest::newRow("start east of UTC") << ts << "default" << "?d={Y}-{m}-{d}T{H}:{M}:{S}&s={start_iso}&u={utc}" << "2024-03-06T01:34:05.250+05:30" << "2024-03-06T02:34:04.250+05:30"
            << ts + "?d=2024-03-05T20:04:05&s=2024-03-05T20:04:05.250Z&u=" + S;
        QTest::newRow("xc west of UTC") << "http://tv.example/live/u/p/1.ts" << "xc" << "<none>" << "2024-03-05T15:04:05.250-05:00" << "2024-03-05T16:04:04.250-05:00"
            << "http://tv.example/timeshift/u/p/59/" + shiftTime + "/1.ts";
        // 05:04 on 6 March at +09:00 is 20:04 on 5 March in UTC, so a mistake in the offset would
        // move the start to another day.
        QTest::newRow("flussonic across midnight offset") << "http://tv.example/ch/a.ts" << "fs" << "<none>" << "2024-03-06T05:04:05.250+09:00" << "2024-03-06T06:04:04.250+09:00"
            << "http://tv.example/ch/archive-" + S + "-3599.ts";
        QTest::newRow("no stream") << "<none>" << "default" << "<none>" << st << en << kMissingData;
        // An empty address is refused like a missing one, before any parsing.
        QTest::newRow("empty stream") << "" << "default" << "<none>" << st << en << kMissingData;
        QTest::newRow("no start") << ts << "default" << "<none>" << "<none>" << en << kMissingData;
        QTest::newRow("no end") << ts << "default" << "<none>" << st << "<none>" << kMissingData;
        // Without a scheme the text isn't accepted as an address, and this gives a format error,
        // not a user-facing refusal.
        QTest::newRow("stream not a URL") << "tv.example/ch/1.ts" << "default" << "<none>" << st << en << "<format>";
        // Whatever the template says, only network schemes reach the player.
        QTest::newRow("template to a file") << ts << "default" << "file:///etc/passwd" << st << en << kNotPlayable;
        QTest::newRow("template to an engine protocol") << ts << "flussonic" << "lavf://x/{utc}" << st << en << kNotPlayable;
        // The scheme is checked for addresses built from the stream itself as well as for those
        // from a template.
        QTest::newRow("file stream, xc") << "file:///live/u/p/1.ts" << "xc" << "<none>" << st << en << kNotPlayable;
        // rtmp counts as a network scheme and is kept as it is. The file has no ending here, and
        // none is added.
        QTest::newRow("rtmp stream, xc") << "rtmp://tv.example/live/u/p/1" << "xc" << "<none>" << st << en
            << "rtmp://tv.example/timeshift/u/p/59/" + shiftTime + "/1";
        // clang-format on
    }
    void playlistUrls() {
        QFETCH(QString, stream);
        QFETCH(QString, mode);
        QFETCH(QString, source);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        CatalogItem item;
        item.direct_source = opt(stream);
        item.catchup_mode = opt(mode);
        item.catchup_source = opt(source);
        EpgProgram programme;
        // Leaves the time unset instead of parsing the marker into an invalid date, so these rows
        // test a programme without a time.
        if (start != u"<none>")
            programme.start = at(start);
        if (end != u"<none>")
            programme.end = at(end);
        // The call is wrapped in a lambda so that it runs inside the helper's try block, where a
        // refusal can be turned into text.
        QCOMPARE(outcome([&] { return m3uCatchupUrl(item, programme, kNow); }), expected);
    }

    // 22:00:00.007 at +02:00 is 20:00:00.007 in UTC. The Unix value drops the 7 ms, the path form
    // drops the seconds too, and only the ISO form keeps everything.
    void timeTexts() {
        const QDateTime time = at(QStringLiteral("2024-03-05T22:00:00.007+02:00"));
        QCOMPARE(unixSeconds(time), qint64(1709668800));
        QCOMPARE(timeshiftTimeText(time), QStringLiteral("2024-03-05:20-00"));
        QCOMPARE(isoUtcText(time), QStringLiteral("2024-03-05T20:00:00.007Z"));
    }

    // An extreme offset separates UTC fields from local ones: 00:30 at -23:00 is 23:30 UTC on the
    // same date, so the result must read 20240306233000, where local fields would give
    // 20240306003000.
    void templateFieldsInUtc() {
        const QUrl url = expandCatchupTemplate(
            QStringLiteral("{Y}{m}{d}{H}{M}{S}"), QUrl(QStringLiteral("http://tv.example/a/b")),
            at(QStringLiteral("2024-03-06T00:30:00-23:00")),
            at(QStringLiteral("2024-03-06T01:30:00-23:00")), kNow, false);
        QCOMPARE(url.toString(), QStringLiteral("http://tv.example/a/20240306233000"));
    }
};

QTEST_GUILESS_MAIN(CatchupUrlsTest)
#include "tst_catchup_urls.moc"
