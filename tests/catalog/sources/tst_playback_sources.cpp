/*
 * Checks how catalog items and episodes become playable sources: their request headers, file
 * extensions, numeric ids and the URL schemes that are let through. Most tests are table driven,
 * with a _data function filling the rows that the function of the same name fetches and compares.
 * Expected messages are Spanish, so initTestCase sets the application language first, and a test
 * that changes it has to change it back. Two kinds of failure are kept apart throughout: a
 * UserFacingError with a translated message, and a FormatError for text that is no URL.
 */
#include "catalog/sources/playback_sources.h"
#include "common/errors.h"
#include "common/translation.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

// "<none>" stands for an absent optional text in the tables below.
OptText opt(const QString& text) {
    // Only the exact marker becomes nullopt. An empty or blank text stays a present value, so the
    // tables can test "absent" and "present but blank" separately.
    if (text == u"<none>")
        return std::nullopt;
    return text;
}

HeaderMap headers(std::initializer_list<std::pair<QString, QString>> pairs) {
    HeaderMap map;
    for (const auto& [name, value] : pairs)
        map.insert(name, value);
    return map;
}

// Turns the outcome of f into text that QCOMPARE can check: the message of a UserFacingError, or
// the marker when f returns normally. Other exception types are not caught, so a FormatError
// cannot pass for a refusal.
template <typename F> QString userFacingText(F&& f) {
    try {
        f();
    } catch (const UserFacingError& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

// Travels through the table as int, because the outcome column is declared int, and schemeCheck
// casts it back. For items, refused means a UserFacingError and notAUrl means a FormatError.
enum Outcome { accepted, refused, notAUrl };

} // namespace

class PlaybackSourcesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { appLanguageNotifier().setValue(AppLanguage::es); }

    void headerSets_data() {
        QTest::addColumn<QString>("userAgent");
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<HeaderMap>("expectedItem");
        QTest::addColumn<bool>("hasFallback");
        QTest::addColumn<HeaderMap>("expectedFallback");
        // Written out instead of using kVlcUserAgent, so these rows fail if the constant changes
        // and the table does not.
        const QString vlc = QStringLiteral("VLC/3.0.21 LibVLC/3.0.21");
        // The blanks around the agent are trimmed before it becomes a header. With hasFallback
        // false the last column is a filler that is never compared.
        QTest::newRow("own agent: no alternate")
            << " Kodi/20 "
            << "<none>" << headers({{"User-Agent", "Kodi/20"}}) << false << HeaderMap();
        // The referrer is trimmed and sent under the HTTP name Referer. The item's own set carries
        // no agent at all; the alternate keeps the referrer and adds the agent and Accept.
        QTest::newRow("referrer only: alternate adds default agent")
            << "<none>"
            << " https://site.example/ " << headers({{"Referer", "https://site.example/"}}) << true
            << headers(
                   {{"User-Agent", vlc}, {"Accept", "*/*"}, {"Referer", "https://site.example/"}});
        // No header is produced for a blank agent or an empty referrer, so the item's own set is
        // empty while the alternate is still offered.
        QTest::newRow("blank agent counts as none")
            << "  "
            << "" << HeaderMap() << true << headers({{"User-Agent", vlc}, {"Accept", "*/*"}});
        QTest::newRow("nothing") << "<none>"
                                 << "<none>" << HeaderMap() << true
                                 << headers({{"User-Agent", vlc}, {"Accept", "*/*"}});
    }
    void headerSets() {
        QFETCH(QString, userAgent);
        QFETCH(QString, referrer);
        QFETCH(HeaderMap, expectedItem);
        QFETCH(bool, hasFallback);
        QFETCH(HeaderMap, expectedFallback);
        CatalogItem item;
        item.user_agent = opt(userAgent);
        item.referrer = opt(referrer);
        QCOMPARE(itemHeaders(item), expectedItem);
        const auto fallback = fallbackHeadersFor(item);
        // Presence is compared first: QCOMPARE returns from the function on a mismatch, so the
        // dereference below runs only when there is a value.
        QCOMPARE(fallback.has_value(), hasFallback);
        if (hasFallback)
            QCOMPARE(*fallback, expectedFallback);
    }

    void userAgents() {
        // List equality goes by position, so the VLC agent has to stay first.
        QCOMPARE(knownPlaybackUserAgents(),
                 QStringList({"VLC/3.0.21 LibVLC/3.0.21", "IPTVSmartersPlayer"}));
        QCOMPARE(otherKnownUserAgent(kVlcUserAgent), kSmartersUserAgent);
        QCOMPARE(otherKnownUserAgent(kSmartersUserAgent), kVlcUserAgent);
        // The two known agents map to each other; an unknown one has no counterpart and gets the
        // VLC agent.
        QCOMPARE(otherKnownUserAgent(QStringLiteral("Other")), kVlcUserAgent);
        // Agents are matched with regard to case, so a lower-case spelling is not recognised.
        QVERIFY(!isKnownPlaybackUserAgent(QStringLiteral("iptvsmartersplayer")));
        QCOMPARE(defaultPlaybackHeaders(kSmartersUserAgent),
                 headers({{"User-Agent", "IPTVSmartersPlayer"}, {"Accept", "*/*"}}));
    }

    // For vod the cleaned text is kept, with mp4 when nothing is left of it. For live the answer
    // in these rows is m3u8 or ts: an input of mp4 still gives ts.
    void extensions_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("vod");
        QTest::addColumn<QString>("live");
        QTest::newRow("absent") << "<none>"
                                << "mp4"
                                << "ts";
        QTest::newRow("empty") << " "
                               << "mp4"
                               << "ts";
        // Taking the dot away leaves an empty text, which then counts as absent.
        QTest::newRow("dot only") << "."
                                  << "mp4"
                                  << "ts";
        // Blanks have to go before the dot: " .MKV " becomes ".MKV" and then "MKV". Looking for
        // the dot first would find a blank and leave the dot in place.
        QTest::newRow("leading dot, case kept") << " .MKV "
                                                << "MKV"
                                                << "ts";
        QTest::newRow("second dot stays") << "..avi"
                                          << ".avi"
                                          << "ts";
        // HLS is recognised without regard to case and answered in lower case for live, while vod
        // returns the provider's spelling.
        QTest::newRow("hls upper case") << "M3U8"
                                        << "M3U8"
                                        << "m3u8";
        QTest::newRow("hls with dot") << ".m3u8"
                                      << "m3u8"
                                      << "m3u8";
        QTest::newRow("ts") << "ts"
                            << "ts"
                            << "ts";
        QTest::newRow("other") << "mp4"
                               << "mp4"
                               << "ts";
    }
    void extensions() {
        QFETCH(QString, extension);
        QFETCH(QString, vod);
        QFETCH(QString, live);
        QCOMPARE(vodExtension(opt(extension)), vod);
        QCOMPARE(liveExtension(opt(extension)), live);
    }

    // The value column counts only in valid rows; in the others it is a filler, and itemIds
    // compares the message instead.
    void itemIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        QTest::newRow("decimal") << "123" << true << qint64(123);
        QTest::newRow("blanks and sign") << " -7 " << true << qint64(-7);
        // The 0x prefix selects base 16: 1 * 16 + 15 = 31.
        QTest::newRow("hex") << "0x1F" << true << qint64(31);
        QTest::newRow("word") << "abc" << false << qint64(0);
        // The whole text must be an integer; a fraction is refused, not cut down to 12.
        QTest::newRow("fraction") << "12.5" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
    }
    void itemIds() {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        if (valid) {
            QCOMPARE(parseItemId(id), value);
        } else {
            QCOMPARE(userFacingText([&] { parseItemId(id); }),
                     QStringLiteral("El elemento no tiene un ID válido."));
        }
    }

    void directItemSources() {
        CatalogItem item;
        // parseItemId would refuse this id, yet the source is still built: a direct source does
        // not need a numeric id.
        item.id = QStringLiteral("not a number");
        item.name = QStringLiteral("Canal 1");
        item.content_type = ContentType::vod;
        item.direct_source = QStringLiteral("HTTP://Cdn.Example:80/a/../movie.mp4?token=x");
        item.referrer = QStringLiteral("https://site.example/");
        auto source = directItemSource(item);
        QVERIFY(source);
        // The URL comes back normalised: scheme and host in lower case, the default port 80
        // dropped and /a/../ resolved to /. The query stays as it was.
        QCOMPARE(source->url, QStringLiteral("http://cdn.example/movie.mp4?token=x"));
        QCOMPARE(source->title, item.name);
        QCOMPARE(source->content_type, ContentType::vod);
        QCOMPARE(source->headers, itemHeaders(item));
        QCOMPARE(source->alternate_headers, fallbackHeadersFor(item));
        QVERIFY(!source->fallback_url);

        // A present but empty direct source and an absent one give the same answer, an empty
        // result without an exception.
        item.direct_source = QString();
        QVERIFY(!directItemSource(item));
        item.direct_source.reset();
        QVERIFY(!directItemSource(item));
    }

    void directEpisodeSources() {
        CatalogEpisode episode;
        episode.direct_source = QStringLiteral("https://cdn.example/s1e2.mkv");
        // Title and agent come from the caller; the episode supplies the URL.
        const auto source =
            directEpisodeSource(episode, QStringLiteral("Serie - Piloto"), kSmartersUserAgent);
        QVERIFY(source);
        QCOMPARE(source->url, QStringLiteral("https://cdn.example/s1e2.mkv"));
        QCOMPARE(source->title, QStringLiteral("Serie - Piloto"));
        QCOMPARE(source->content_type, ContentType::series);
        QCOMPARE(source->headers, defaultPlaybackHeaders(kSmartersUserAgent));
        // The alternate set swaps to the other known agent, so a call with the Smarters agent gets
        // VLC as its alternate.
        QCOMPARE(source->alternate_headers, defaultPlaybackHeaders(kVlcUserAgent));
        QVERIFY(!source->fallback_url);

        episode.direct_source = QString();
        QVERIFY(!directEpisodeSource(episode, QString(), kVlcUserAgent));
    }

    // Text that is present but no URL throws, unlike empty text, which gives no source. Three
    // blanks belong to the throwing side and are not treated as empty.
    void directSourceNotAUrl_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no scheme") << "cdn.example/movie.mp4";
        QTest::newRow("blank in host") << "http://cdn example/movie.mp4";
        QTest::newRow("blanks only") << "   ";
    }
    void directSourceNotAUrl() {
        QFETCH(QString, text);
        CatalogItem item;
        item.direct_source = text;
        QVERIFY_THROWS_EXCEPTION(FormatError, directItemSource(item));
    }

    // Provider URLs reach the media engine only on network schemes it streams.
    void schemeCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("outcome");
        QTest::newRow("http") << "http://cdn.example/a.ts" << int(accepted);
        QTest::newRow("https upper case") << "HTTPS://cdn.example/a.m3u8" << int(accepted);
        QTest::newRow("rtmp") << "rtmp://cdn.example/live/a" << int(accepted);
        QTest::newRow("rtmps") << "rtmps://cdn.example/live/a" << int(accepted);
        QTest::newRow("rtsp") << "rtsp://cam.example:554/stream" << int(accepted);
        QTest::newRow("rtsps") << "rtsps://cam.example/stream" << int(accepted);
        QTest::newRow("udp multicast") << "udp://@239.0.0.1:1234" << int(accepted);
        QTest::newRow("rtp") << "rtp://239.0.0.2:5004" << int(accepted);
        QTest::newRow("mms") << "MMS://media.example/a" << int(accepted);
        QTest::newRow("file") << "file:///etc/passwd" << int(refused);
        QTest::newRow("file upper case") << "FILE:///etc/passwd" << int(refused);
        QTest::newRow("data") << "data:text/plain;base64,SGVsbG8=" << int(refused);
        // Host and path look like those of a network URL; the refusal rests on the scheme alone.
        QTest::newRow("lavf") << "lavf://cdn.example/a" << int(refused);
        QTest::newRow("av") << "av://lavfi/sine" << int(refused);
        QTest::newRow("memory") << "memory://payload" << int(refused);
        QTest::newRow("fd") << "fd://3" << int(refused);
        // With three slashes the host is empty and the text still parses as a URL, so the scheme
        // decides. In the "edl list" row the list stands where the host belongs, and parsing fails
        // before that.
        QTest::newRow("edl") << "edl:///a.mkv" << int(refused);
        QTest::newRow("null") << "null://x" << int(refused);
        QTest::newRow("ftp") << "ftp://files.example/a.ts" << int(refused);
        // Schemes are compared whole, so beginning with http is not enough.
        QTest::newRow("scheme look-alike") << "httpx://cdn.example/a.ts" << int(refused);
        // Engine texts that are not URLs at all fail before the scheme is looked at.
        QTest::newRow("av with option") << "av://lavfi:sine" << int(notAUrl);
        QTest::newRow("edl list") << "edl://a.mkv,0,10" << int(notAUrl);
    }
    void schemeCheck() {
        QFETCH(QString, text);
        QFETCH(int, outcome);
        // The same text goes into an item and an episode, since each has its own function that
        // must apply the scheme rule.
        CatalogItem item;
        item.direct_source = text;
        CatalogEpisode episode;
        episode.direct_source = text;
        switch (Outcome(outcome)) {
        case accepted:
            QVERIFY(directItemSource(item));
            QVERIFY(directEpisodeSource(episode, QString(), kVlcUserAgent));
            QVERIFY(hasPlayableScheme(QUrl(text)));
            break;
        case refused:
            // One refusal has three wordings: one for items, one for episodes, and for
            // playerUrlText the text that its caller hands in.
            QCOMPARE(userFacingText([&] { directItemSource(item); }),
                     QStringLiteral("Este elemento no tiene una URL reproducible."));
            QCOMPARE(
                userFacingText([&] { directEpisodeSource(episode, QString(), kVlcUserAgent); }),
                QStringLiteral("Este episodio no tiene una URL reproducible."));
            QCOMPARE(userFacingText([&] { playerUrlText(QUrl(text), kCatchupNotPlayableText); }),
                     QStringLiteral("No se pudo reproducir este contenido."));
            break;
        case notAUrl:
            // Building a source throws on such text, while hasPlayableScheme takes the unparsable
            // QUrl and just answers false.
            QVERIFY_THROWS_EXCEPTION(FormatError, directItemSource(item));
            QVERIFY(!hasPlayableScheme(QUrl(text)));
            break;
        }
    }

    void refusalTextIsTranslated() {
        appLanguageNotifier().setValue(AppLanguage::en);
        CatalogItem item;
        item.direct_source = QStringLiteral("file:///etc/passwd");
        const QString text = userFacingText([&] { directItemSource(item); });
        // The language is restored before the first comparison. A failing QCOMPARE returns at
        // once, and a later restore would then be skipped, leaving English on for the tests that
        // follow.
        appLanguageNotifier().setValue(AppLanguage::es);
        QCOMPARE(text, translationTable().value(kItemNotPlayableText));
        QVERIFY(!text.isEmpty());
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(PlaybackSourcesTest)
#include "tst_playback_sources.moc"
