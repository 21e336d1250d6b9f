/*
 * Checks the M3U parser, and the helpers that build ids and catalog items from its entries, on
 * playlists held in memory. parse() feeds a body to the parser in pieces, calls finish() and
 * collects what the two callbacks deliver. The large tables name one field per row; field() turns
 * it into text, so one expected column serves them all. Each grammar row runs with several piece
 * sizes, because a result must not depend on where the input was split.
 */
#include "catalog/m3u/m3u_parser.h"
#include "common/errors.h"
#include "common/translation.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

// What the two parser callbacks delivered, in order of arrival. A guide report can be an empty
// optional, so the list keeps reports without an address as well.
struct Parsed {
    QList<M3uEntry> entries;
    QList<std::optional<QString>> guideUrls;
};

// Feeds the body in pieces of the given size, so every line break and multi-byte
// character also lands on a chunk boundary.
Parsed parse(const QByteArray& body, qsizetype chunk = 0) {
    // Both callbacks write into this object by reference, so it is declared before the parser and
    // outlives it.
    Parsed out;
    M3uPlaylistParser parser([&](M3uEntry&& e) { out.entries.append(std::move(e)); },
                             [&](const std::optional<QString>& url) { out.guideUrls.append(url); });
    // Zero means the whole body in one call: a step longer than the body makes the loop run once.
    // An empty body is never fed, and only finish() sees it.
    if (chunk <= 0)
        chunk = body.size() + 1;
    // The last piece is cut to what remains, since sliced() must stay inside the body. Twenty
    // bytes in steps of seven give pieces of 7, 7 and 6.
    for (qsizetype at = 0; at < body.size(); at += chunk)
        parser.feed(QByteArrayView(body).sliced(at, std::min(chunk, body.size() - at)));
    // Completes a last line that has no line break, and is where an empty body fails. Without this
    // call the final entry could be missing.
    parser.finish();
    return out;
}

QString field(const M3uEntry& e, const QString& name) {
    auto opt = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("<none>"); };
    if (name == u"id")
        return e.id;
    if (name == u"title")
        return e.title;
    if (name == u"type")
        return contentTypeText(e.type);
    if (name == u"group")
        return e.group;
    // Fully encoded, so blanks and brackets are compared as the escapes they are sent with and not
    // in a display form.
    if (name == u"url")
        return e.url.toString(QUrl::FullyEncoded);
    if (name == u"logo")
        return opt(e.logo);
    if (name == u"tvg_id")
        return opt(e.tvg_id);
    if (name == u"user_agent")
        return opt(e.user_agent);
    if (name == u"referrer")
        return opt(e.referrer);
    if (name == u"catchup_mode")
        return opt(e.catchup_mode);
    if (name == u"catchup_source")
        return opt(e.catchup_source);
    if (name == u"catchup_days")
        return e.catchup_days ? QString::number(*e.catchup_days) : QStringLiteral("<none>");
    if (name == u"count")
        return QString::number(-1);
    return QStringLiteral("<unknown field>");
}

const QByteArray kBom = QByteArray::fromHex("efbbbf");

} // namespace

class M3uParserTest : public QObject {
    Q_OBJECT
  private slots:
    // The expected error texts and the numbered default titles are Spanish.
    void initTestCase() { appLanguageNotifier().setValue(AppLanguage::es); }

    // One playlist, one entry, one field per row.
    void grammar_data() {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        // The first #EXTINF has no comma outside quotes, so its title comes from tvg-name. In the
        // second, the first comma outside quotes starts the title and the next one belongs to it.
        const QByteArray quoted = "#EXTM3U\n"
                                  "#EXTINF:-1 tvg-name=\"Uno, Dos\" group-title=\"News, World\"\n"
                                  "http://example.com/live/1.ts\n"
                                  "#EXTINF:-1 tvg-id=\"t.es\" tvg-logo=\" logo.png \" "
                                  "group-title=\"News, World\",Title, with comma\n"
                                  "http://example.com/live/2.ts\n";
        QTest::newRow("comma inside quotes is not the title") << quoted << 0 << "title"
                                                              << "Uno, Dos";
        QTest::newRow("group with comma") << quoted << 0 << "group"
                                          << "News, World";
        QTest::newRow("title after first outside comma") << quoted << 1 << "title"
                                                         << "Title, with comma";
        QTest::newRow("tvg-id as written") << quoted << 1 << "tvg_id"
                                           << "t.es";
        QTest::newRow("logo untrimmed") << quoted << 1 << "logo"
                                        << " logo.png ";
        QTest::newRow("no tvg-id") << quoted << 0 << "tvg_id"
                                   << "<none>";

        // Neither a header nor a group is required: the entry is accepted and falls into General.
        const QByteArray noHeader = "#EXTINF:-1,Plain\nhttp://example.com/live/1.ts\n";
        QTest::newRow("missing header") << noHeader << 0 << "title"
                                        << "Plain";
        QTest::newRow("default group") << noHeader << 0 << "group"
                                       << "General";
        // The id is pinned as a literal, minus sign included. Any change to what is hashed or how
        // the number is printed would give entries that are already stored new ids.
        QTest::newRow("stable id") << noHeader << 0 << "id"
                                   << "m3u_-32b09f2a087f5044";

        // A carriage return left on a line would end up in the title or the URL, and a byte order
        // mark left in front would hide the header. The closing blank line must not produce an
        // entry.
        const QByteArray windows =
            kBom + "#EXTM3U url-tvg=\"http://g/x.xml\"\r\n#EXTINF:-1 group-title=\"   \",Win\r\n"
                   "http://example.com/a.ts\r\n\r\n";
        QTest::newRow("crlf and bom title") << windows << 0 << "title"
                                            << "Win";
        QTest::newRow("blank group is General") << windows << 0 << "group"
                                                << "General";
        QTest::newRow("crlf url") << windows << 0 << "url"
                                  << "http://example.com/a.ts";

        // Everything after "|" is a list of key=value pairs joined by "&", with percent-escapes
        // decoded: Foo%20Bar becomes "Foo Bar". The stored URL ends before the "|", while the id
        // covers the options too.
        const QByteArray options = "#EXTINF:-1 group-title=\"News\",N\n"
                                   "http://example.com/live/1.ts|User-Agent=Foo%20Bar&Referer=x\n";
        QTest::newRow("option user agent") << options << 0 << "user_agent"
                                           << "Foo Bar";
        QTest::newRow("option referrer") << options << 0 << "referrer"
                                         << "x";
        QTest::newRow("url without options") << options << 0 << "url"
                                             << "http://example.com/live/1.ts";
        QTest::newRow("id hashes the options") << options << 0 << "id"
                                               << "m3u_-5d2f4524037df8b9";

        // A value is decoded completely or not at all. %E9%FF gives bytes that are not UTF-8, r%2
        // ends inside an escape, and the accented value stays raw including its %20. The second
        // entry also uses other spellings of the keys, and its %41 still becomes "A".
        const QByteArray badEscapes =
            "#EXTINF:-1,A\nhttp://e.com/1.ts|User-Agent=%E9%FF&Referer=r%2\n"
            "#EXTINF:-1,B\nhttp://e.com/2.ts|useragent=caf\xc3\xa9%20x&referrer=%41\n";
        QTest::newRow("escapes that are not UTF-8 stay raw") << badEscapes << 0 << "user_agent"
                                                             << "%E9%FF";
        QTest::newRow("short escape stays raw") << badEscapes << 0 << "referrer"
                                                << "r%2";
        QTest::newRow("non-ASCII value stays raw")
            << badEscapes << 1 << "user_agent" << QString::fromUtf8("caf\xc3\xa9%20x");
        QTest::newRow("later entries still parsed") << badEscapes << 1 << "referrer"
                                                    << "A";

        // Five entries that set the same two values through attributes, #EXTVLCOPT, #EXTHTTP and
        // URL options. Directives replace attributes, and among directives the later one wins.
        // Control characters are removed, so that a value stays on one header line.
        const QByteArray headers =
            "#EXTINF:-1 http-user-agent=\"attr-ua\" http-referrer=\"attr-ref\",H\n"
            "#EXTVLCOPT:http-user-agent=VLC UA\n"
            "#EXTVLCOPT:http-origin=o\n"
            "http://e.com/1.ts\n"
            "#EXTINF:-1 http-user-agent=\"attr-ua\" http-referer=\"attr-ref2\",H2\n"
            "#EXTVLCOPT:http-origin=o\n"
            "http://e.com/2.ts\n"
            "#EXTHTTP:{\"User-Agent\":\"json\\r\\nX-Injected: "
            "1\",\"Referrer\":\"\\u0007r\\tef\",\"Cookie\":\"c\"}\n"
            "http://e.com/3.ts\n"
            "#EXTHTTP:{not json\n"
            "#EXTINF:-1 user-agent=\"a\\u0001b\x01"
            "c\",H4\n"
            "http://e.com/4.ts|User-Agent=%0D%0A\n"
            "#EXTINF:-1,H5\n"
            "#EXTVLCOPT:http-user-agent=first\n"
            "#EXTHTTP:{\"user-agent\":\"second\"}\n"
            "http://e.com/5.ts|Referer=%0D%0Aevil\n";
        QTest::newRow("vlcopt user agent wins") << headers << 0 << "user_agent"
                                                << "VLC UA";
        QTest::newRow("attribute referrer") << headers << 0 << "referrer"
                                            << "attr-ref";
        QTest::newRow("attribute user agent") << headers << 1 << "user_agent"
                                              << "attr-ua";
        QTest::newRow("http-referer spelling") << headers << 1 << "referrer"
                                               << "attr-ref2";
        QTest::newRow("exthttp loses CR LF") << headers << 2 << "user_agent"
                                             << "jsonX-Injected: 1";
        QTest::newRow("exthttp loses controls") << headers << 2 << "referrer"
                                                << "ref";
        // The backslash text in the attribute is no escape there and stays, while the real 0x01
        // byte goes. The option %0D%0A is empty once cleaned and so does not replace the
        // attribute. The broken JSON line before this entry is ignored.
        QTest::newRow("attribute loses controls") << headers << 3 << "user_agent"
                                                  << "a\\u0001bc";
        QTest::newRow("later directive replaces") << headers << 4 << "user_agent"
                                                  << "second";
        QTest::newRow("option loses CR LF") << headers << 4 << "referrer"
                                            << "evil";

        // The catch-up mode in the header is a default for entries with an #EXTINF; an entry's own
        // attribute overrides it, and a bare URL line does not inherit it.
        const QByteArray catchup = "#EXTM3U catchup=\"shift\"\n"
                                   "#EXTINF:-1 tvg-rec=\"1\",R1\nhttp://e.com/1.ts\n"
                                   "#EXTINF:-1 catchup=\"append\" catchup-source=\"?utc={utc}\" "
                                   "tvg-rec=\"3\",R3\nhttp://e.com/2.ts\n"
                                   "http://e.com/3.ts\n";
        const QByteArray catchup2 =
            "#EXTINF:-1 tvg-rec=\"1\",R1\nhttp://e.com/1.ts\n"
            "#EXTINF:-1 tvg-rec=\"3\",R3\nhttp://e.com/2.ts\n"
            "#EXTINF:-1 catchup-time=\"90000\" catchup-type=\"flussonic\",T\nhttp://e.com/3.ts\n"
            "#EXTINF:-1 timeshift=\" 2 \",S\nhttp://e.com/4.ts\n"
            "#EXTINF:-1 tvg-rec=\"0\" timeshift=\"5\",Z\nhttp://e.com/5.ts\n";
        QTest::newRow("header catch-up inherited") << catchup << 0 << "catchup_mode"
                                                   << "shift";
        // The value 1 only says that catch-up exists, so it sets a mode but no number of days; 3
        // gives three days.
        QTest::newRow("tvg-rec 1 is a flag") << catchup << 0 << "catchup_days"
                                             << "<none>";
        QTest::newRow("own catch-up source") << catchup << 1 << "catchup_source"
                                             << "?utc={utc}";
        QTest::newRow("own catch-up mode") << catchup << 1 << "catchup_mode"
                                           << "append";
        QTest::newRow("url line without extinf has no attributes") << catchup << 2 << "catchup_mode"
                                                                   << "<none>";
        QTest::newRow("Elemento uses the accepted count") << catchup << 2 << "title"
                                                          << "Elemento 3";
        QTest::newRow("tvg-rec 1 gives default") << catchup2 << 0 << "catchup_mode"
                                                 << "default";
        QTest::newRow("tvg-rec 3 days") << catchup2 << 1 << "catchup_days"
                                        << "3";
        QTest::newRow("tvg-rec 3 default") << catchup2 << 1 << "catchup_mode"
                                           << "default";
        // catchup-time is in seconds: 90000 / 86400 is about 1.04 days, which rounds up to 2.
        QTest::newRow("catchup-time rounds up") << catchup2 << 2 << "catchup_days"
                                                << "2";
        QTest::newRow("catchup-type") << catchup2 << 2 << "catchup_mode"
                                      << "flussonic";
        QTest::newRow("timeshift days") << catchup2 << 3 << "catchup_days"
                                        << "2";
        QTest::newRow("timeshift mode") << catchup2 << 3 << "catchup_mode"
                                        << "default";
        // tvg-rec="0" stops timeshift from switching a mode on, yet the 5 days from timeshift are
        // still stored. Mode and days are worked out separately.
        QTest::newRow("tvg-rec present hides timeshift") << catchup2 << 4 << "catchup_mode"
                                                         << "<none>";
        QTest::newRow("timeshift days even so") << catchup2 << 4 << "catchup_days"
                                                << "5";

        // The type comes from words in the group and title, from path segments and from the file
        // extension. Series is tested against films in "Movie Serie" and wins; whatever matches
        // nothing is live.
        const QByteArray kinds = "#EXTINF:-1 group-title=\"Peliculas 2024\",X\nhttp://e.com/a\n"
                                 "#EXTINF:-1 group-title=\"Películas\",X\nhttp://e.com/b\n"
                                 "#EXTINF:-1 group-title=\"Drama\",Mi Serie S01\nhttp://e.com/c\n"
                                 "#EXTINF:-1,Film\nhttp://e.com/d.mkv\n"
                                 "#EXTINF:-1,Clip\nhttp://e.com/movie/e.ts\n"
                                 "#EXTINF:-1,Movie Serie\nhttp://e.com/f\n"
                                 "#EXTINF:-1,Seriesly\nhttp://e.com/g.mp4?x=1\n"
                                 "#EXTINF:-1,Live\nhttp://e.com/h.m3u8\n";
        QTest::newRow("peliculas group") << kinds << 0 << "type"
                                         << "vod";
        // The accented letter splits the word, so "Películas" is not recognised, unlike
        // "Peliculas" above.
        QTest::newRow("accent ends the word") << kinds << 1 << "type"
                                              << "live";
        QTest::newRow("serie title") << kinds << 2 << "type"
                                     << "series";
        QTest::newRow("film word") << kinds << 3 << "type"
                                   << "vod";
        QTest::newRow("movie path segment") << kinds << 4 << "type"
                                            << "vod";
        QTest::newRow("series beats vod") << kinds << 5 << "type"
                                          << "series";
        // "Seriesly" does not count as the word series, and the extension is read from the path,
        // so ?x=1 does not hide .mp4.
        QTest::newRow("mp4 path") << kinds << 6 << "type"
                                  << "vod";
        QTest::newRow("anything else") << kinds << 7 << "type"
                                       << "live";

        // Three lines are refused: one for its capital scheme, one for the blank in its host and
        // one that is no address. The waiting #EXTINF survives them and names ok.ts. Refused lines
        // do not count, so 3.ts, the third accepted entry, becomes "Elemento 3".
        const QByteArray skipped = "#EXTINF:-1,Kept pending\nHTTP://E.COM/1.ts\nhttp://bad "
                                   "host/x\nnot a url\nhttp://e.com/ok.ts\n"
                                   "#EXTINF:-1,Two\nhttp://e.com/2.ts\nhttp://e.com/3.ts\n";
        QTest::newRow("capital scheme skipped, pending kept") << skipped << 0 << "title"
                                                              << "Kept pending";
        QTest::newRow("second url line gets Elemento") << skipped << 2 << "title"
                                                       << "Elemento 3";
        // The host is lowered, the default port 80 is dropped and the dot segments are resolved:
        // /a/./b/../c.ts becomes /a/c.ts.
        QTest::newRow("url normalised")
            << QByteArray("#EXTINF:-1,N\nhttp://E.com:80/a/./b/../c.ts\n") << 0 << "url"
            << "http://e.com/a/c.ts";
        QTest::newRow("lower-case extinf is a plain directive")
            << QByteArray("#extinf:-1 tvg-id=\"x\",Lower\nhttp://e.com/a\n") << 0 << "title"
            << "Elemento 1";
    }
    void grammar() {
        QFETCH(QByteArray, playlist);
        QFETCH(int, index);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // Zero feeds everything at once, one puts a boundary after every byte, and seven moves the
        // boundary through the lines. All three must give the same value.
        for (qsizetype chunk : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            const Parsed parsed = parse(playlist, chunk);
            // Stops before an index past the end and reports how many entries were found.
            QVERIFY2(index < parsed.entries.size(),
                     qPrintable(QString::number(parsed.entries.size())));
            // The leading :: is needed because QFETCH declares a local variable named field that
            // hides the function.
            QCOMPARE(::field(parsed.entries[index], field), expected);
        }
    }

    // URLs that players open although strict parsing refuses them; what has no host stays out.
    void lenientUrls_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // the stored stream URL, or "<skipped>"
        QTest::addColumn<QString>("type");
        QTest::newRow("blanks and brackets in a film name")
            << "http://vod.example.com:8080/movie/u/p/My Film (2019).mp4"
            << "http://vod.example.com:8080/movie/u/p/My%20Film%20(2019).mp4"
            << "vod";
        QTest::newRow("array and brace query") << "http://e.com/play.php?a[]=1&b={x}"
                                               << "http://e.com/play.php?a%5B%5D=1&b=%7Bx%7D"
                                               << "live";
        QTest::newRow("square brackets in a path")
            << "https://cdn.example.org/series/[HD] Show/S01E02.mkv"
            << "https://cdn.example.org/series/%5BHD%5D%20Show/S01E02.mkv"
            << "series";
        QTest::newRow("blank before the options") << "http://e.com/live/Canal Uno.ts |User-Agent=x"
                                                  << "http://e.com/live/Canal%20Uno.ts"
                                                  << "live";
        // The percent sign is followed by a blank and not by two hex digits, so it becomes %25. In
        // the next row %20 is a valid escape and is not encoded a second time.
        QTest::newRow("stray percent") << "http://e.com/vod/100% Cine.mp4"
                                       << "http://e.com/vod/100%25%20Cine.mp4"
                                       << "vod";
        QTest::newRow("escapes kept") << "http://e.com/vod/A%20B [x].mp4"
                                      << "http://e.com/vod/A%20B%20%5Bx%5D.mp4"
                                      << "vod";
        // Brackets around an IPv6 host are part of the address and stay; only the path is escaped.
        QTest::newRow("IPv6 host with a blank in the path") << "http://[::1]:8000/live/a b.ts"
                                                            << "http://[::1]:8000/live/a%20b.ts"
                                                            << "live";
        QTest::newRow("already clean") << "http://e.com/live/1.ts"
                                       << "http://e.com/live/1.ts"
                                       << "live";
        QTest::newRow("no host") << "http:///live/a b.ts"
                                 << "<skipped>"
                                 << "";
        QTest::newRow("blank in the host") << "http://bad host/x y.ts"
                                           << "<skipped>"
                                           << "";
        QTest::newRow("brace in the host") << "http://e{x}.com/a.ts"
                                           << "<skipped>"
                                           << "";
    }
    void lenientUrls() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QFETCH(QString, type);
        // The second entry keeps the playlist playable when the line under test is refused, as
        // parse() would otherwise throw.
        const QByteArray body =
            "#EXTINF:-1,T\n" + line.toUtf8() + "\n#EXTINF:-1,End\nhttp://e.com/end\n";
        const Parsed parsed = parse(body);
        if (expected == u"<skipped>") {
            QCOMPARE(parsed.entries.size(), 1);
            // The title must be "End": the #EXTINF of the refused line is replaced by the next one
            // and does not name the wrong stream.
            QCOMPARE(parsed.entries[0].title, QStringLiteral("End"));
            return;
        }
        QCOMPARE(parsed.entries.size(), 2);
        const CatalogItem item = catalogItemFromM3u(parsed.entries[0]);
        QCOMPARE(item.direct_source, std::optional<QString>(expected));
        QCOMPARE(contentTypeText(item.content_type), type);
        // The id still hashes the line as written.
        QCOMPARE(item.id, m3uEntryId(QStringLiteral("General"), line));
    }

    void duplicateUrlsAndStableIds() {
        const QByteArray body =
            "#EXTINF:-1 group-title=\"A\",One\nhttp://e.com/1.ts\n"
            "#EXTINF:-1 group-title=\"A\",One again\nhttp://e.com/1.ts\n"
            "#EXTINF:-1 group-title=\"B\",One elsewhere\nhttp://e.com/1.ts\n"
            "#EXTINF:-1 group-title=\"A\",One with options\nhttp://e.com/1.ts|User-Agent=x\n";
        const Parsed first = parse(body);
        QCOMPARE(first.entries.size(), 4);
        // Same group and line: same id, so the import keeps one row.
        QCOMPARE(first.entries[0].id, first.entries[1].id);
        QVERIFY(first.entries[0].id != first.entries[2].id);
        // The options after "|" are part of the hashed line, so the same address with other
        // options is an entry of its own.
        QVERIFY(first.entries[0].id != first.entries[3].id);
        // Ids do not depend on position, so reordering a playlist keeps favorites.
        const Parsed reordered =
            parse(body.mid(body.indexOf("#EXTINF:-1 group-title=\"B\"")) + body);
        QCOMPARE(reordered.entries[0].id, first.entries[2].id);
    }

    void hashes() {
        // Fixed values guard the ids stored in catalogs: a change in either function would
        // separate existing rows from the playlists they came from. General is included because it
        // is the group of entries without one.
        QCOMPARE(fnv1a64("abc"), 0xe71fa2190541574bULL);
        QCOMPARE(m3uCategoryId(u"abc"), QStringLiteral("m3u_602801"));
        QCOMPARE(m3uCategoryId(u"General"), QStringLiteral("m3u_1147509655"));
    }

    void guideUrls() {
        // Each of the three header lines gives one report, wherever it stands in the playlist.
        // From a list the first address that is not blank is taken, so the leading " , " is passed
        // over. A blank attribute reports an empty optional.
        const Parsed parsed = parse("#EXTM3U url-tvg=\" , http://g/a.xml.gz, http://g/b.xml\"\n"
                                    "#EXTINF:-1,A\nhttp://e.com/1.ts\n"
                                    "#EXTM3U x-tvg-url=\"http://g/c.xml\"\n"
                                    "#EXTM3U url-tvg=\"  \"\n");
        QCOMPARE(parsed.guideUrls.size(), 3);
        QCOMPARE(parsed.guideUrls[0], std::optional<QString>(QStringLiteral("http://g/a.xml.gz")));
        QCOMPARE(parsed.guideUrls[1], std::optional<QString>(QStringLiteral("http://g/c.xml")));
        QCOMPARE(parsed.guideUrls[2], std::optional<QString>());
    }

    void catalogItem() {
        const Parsed parsed =
            parse("#EXTINF:-1 tvg-id=\"c1\" group-title=\"abc\" tvg-logo=\"l\" catchup=\"default\" "
                  "catchup-days=\"4\",Name\nhttp://E.com/x/Movie.MKV|Referer=r\n");
        const CatalogItem item = catalogItemFromM3u(parsed.entries.at(0));
        QCOMPARE(item.name, QStringLiteral("Name"));
        // Nothing in the name or group says film; the extension decides, and its capitals do not
        // matter.
        QCOMPARE(item.content_type, ContentType::vod);
        QCOMPARE(item.category_id, std::optional<QString>(QStringLiteral("m3u_602801")));
        QCOMPARE(item.extension, std::optional<QString>(QStringLiteral("mkv")));
        // Only the host is lowered. The path keeps its capitals, since servers may tell them
        // apart, while the separate extension field is stored in lower case.
        QCOMPARE(item.direct_source,
                 std::optional<QString>(QStringLiteral("http://e.com/x/Movie.MKV")));
        QCOMPARE(item.tvg_id, std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(item.icon, std::optional<QString>(QStringLiteral("l")));
        QCOMPARE(item.referrer, std::optional<QString>(QStringLiteral("r")));
        QCOMPARE(item.catchup_days, std::optional<int>(4));
        // Catch-up values from a playlist go into the catch-up fields only; the archive fields
        // stay unset.
        QVERIFY(!item.description && !item.rating && !item.runtime && !item.archive_duration_days);
        QVERIFY(!item.archive_enabled);
    }

    // None of these bodies yields an entry: directives need a URL line, an address in the middle
    // of an HTML line does not count, and ftp is not accepted.
    void emptyPlaylistFails_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only directives") << QByteArray("#EXTM3U\n#EXTINF:-1,A\n");
        QTest::newRow("html") << QByteArray("<html><body>http://x</body></html>");
        QTest::newRow("ftp only") << QByteArray("#EXTINF:-1,A\nftp://e.com/a.ts\n");
    }
    void emptyPlaylistFails() {
        QFETCH(QByteArray, body);
        try {
            parse(body);
            QFAIL("no failure");
        } catch (const UserFacingError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("La lista M3U no contiene contenido reproducible."));
        }
    }

    // A line over the limit is discarded as a whole, and parsing resumes after its line break. The
    // pieces are 65,536 bytes (1 << 16). The last URL has no line break, so finish() has to
    // complete it.
    void overlongLineIsDropped() {
        QByteArray body = "#EXTINF:-1,A\nhttp://e.com/1.ts\n";
        body += QByteArray(M3uPlaylistParser::kMaxLineBytes + 10, 'x');
        body += "\n#EXTINF:-1,B\nhttp://e.com/2.ts";
        const Parsed parsed = parse(body, 1 << 16);
        QCOMPARE(parsed.entries.size(), 2);
        QCOMPARE(parsed.entries[1].title, QStringLiteral("B"));
    }

    // The byte 0xE9 begins a three-byte UTF-8 sequence, but a line break follows. It becomes one
    // U+FFFD, and the entry is kept.
    void invalidUtf8IsReplaced() {
        const Parsed parsed = parse("#EXTINF:-1,Caf\xe9\nhttp://e.com/1.ts\n");
        QCOMPARE(parsed.entries.at(0).title, QString::fromUtf8("Caf\xef\xbf\xbd"));
    }
};

// The tests need no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(M3uParserTest)
#include "tst_m3u_parser.moc"
