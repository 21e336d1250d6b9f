// Plain entries go from their bytes straight to staging rows; every row must be the one
// the parser and catalogItemFromM3u make, field for field, whichever way an entry took.
#include "catalog/m3u/m3u_fast_entry.h"
#include "catalog/m3u/m3u_parser.h"
#include "common/errors.h"
#include "common/translation.h"
#include "fixture_provider/generators.h"

#include <QFile>
#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

// Runs playlists through the M3U parser twice, once with the fast entry sink and once without, and
// requires the same rows from both. parse() collects the rows of one run in a StagingRows,
// whichever way an entry took, and writes them out as comparable text. compareBothWays() repeats
// this for several piece sizes, so that line and character boundaries fall in different places.
// Equal rows alone would not show that the fast way was used, so some tests also check how many
// entries it took.
struct Rows {
    QStringList items;
    QString failure;
    qsizetype taken = 0; // entries the fast way made
    qsizetype accepted = 0;
};

// Writes a text span as hex, so that é in UTF-8 shows as c3a9. A negative length marks a null,
// which must stay distinct from an empty text, whose hex is empty too.
QString field(const StagingRows& rows, const StagingRows::Span& span) {
    if (span.length < 0)
        return QStringLiteral("<null>");
    const std::string_view text = rows.text(span);
    // Bytes, not decoded text: a difference in encoding must show.
    return QString::fromLatin1(QByteArray(text.data(), qsizetype(text.size())).toHex());
}

// Turns the sentinel for a missing number into a visible marker, so a null cannot pass for an
// ordinary value in a failure report.
QString number(std::int64_t value) {
    return value == StagingRows::kNullNumber ? QStringLiteral("<null>") : QString::number(value);
}

// The body fed in pieces of `chunk` bytes (0: whole), rows made the fast way when asked.
Rows parse(const QByteArray& body, bool fast, qsizetype chunk) {
    Rows out;
    StagingRows rows;
    // Runs parallel to the rows: both callbacks add one text for each row they add, so the text at
    // index i belongs to the row at index i.
    QStringList groups;
    M3uFastEntries fastEntries(rows);
    M3uPlaylistParser parser(
        [&](M3uEntry&& entry) {
            // The parser's own way, and the reference for the comparison. With the fast sink set
            // it still receives the entries that the sink declined.
            rows.addItem(entry.type, catalogItemFromM3u(entry));
            groups << entry.group + u'|' + m3uCategoryId(entry.group);
        },
        {});
    if (fast)
        parser.setFastEntrySink([&](QByteArrayView extinf, QByteArrayView url) {
            // On success the row has already been added to rows. An empty result is passed on as
            // false, which leaves the entry to the parser and its callback above.
            const auto taken = fastEntries.take(extinf, url);
            if (!taken)
                return false;
            // Has to come after take(), since only then is the last row the one of this entry. A
            // mismatch ends the program, because QCOMPARE returns without a value and cannot be
            // used in a lambda that returns bool.
            if (taken->type != rows.items().back().type)
                qFatal("type of the row and of the entry differ");
            groups << *taken->group + u'|' + *taken->categoryId;
            ++out.taken;
            return true;
        });
    // One step longer than the body feeds it in a single piece; the loop below trims the length to
    // what is there.
    if (chunk <= 0)
        chunk = body.size() + 1;
    try {
        // The last piece may be shorter: ten bytes in steps of seven are fed as seven and three.
        for (qsizetype at = 0; at < body.size(); at += chunk)
            parser.feed(QByteArrayView(body).sliced(at, std::min(chunk, body.size() - at)));
        // Inside the try block because a failure may only show at the end of the input. Rows made
        // before a failure are still written out below and compared.
        parser.finish();
    } catch (const UserFacingError& e) {
        out.failure = e.message();
    }
    out.accepted = parser.acceptedUrlLines();
    for (qsizetype i = 0; i < rows.itemCount(); ++i) {
        const auto& item = rows.items()[std::size_t(i)];
        // value() gives an empty text for an index out of range, so a missing group shows up as a
        // difference and does not stop the run.
        QStringList parts{contentTypeText(item.type), groups.value(i)};
        for (const auto& span : item.texts)
            parts << field(rows, span);
        // Number fields go in beside the texts, so a difference in catch-up data is caught as
        // well.
        parts << QString::number(item.numbers[StagingRows::ArchiveEnabled])
              << number(item.numbers[StagingRows::ArchiveDurationDays])
              << number(item.numbers[StagingRows::CatchupDays]);
        out.items << parts.join(u'|');
    }
    return out;
}

// Compares the failure, the rows and the count of accepted URL lines, but not the number of
// entries taken, which differs by design. A failed QCOMPARE returns only from this function; the
// caller goes on, with the failure recorded.
void compareBothWays(const QByteArray& body) {
    // Zero feeds the body whole. Pieces of one byte split every line and every multi-byte
    // character, and seven and a hundred put the breaks at other places.
    for (const qsizetype chunk : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(100)}) {
        const Rows exact = parse(body, false, chunk);
        const Rows fast = parse(body, true, chunk);
        QCOMPARE(fast.failure, exact.failure);
        QCOMPARE(fast.items, exact.items);
        QCOMPARE(fast.accepted, exact.accepted);
    }
}

// One byte per character, so a length in bytes is also a length in characters and can be set
// against kMaxEntryTextChars.
QByteArray longText(qsizetype bytes) {
    return QByteArray(bytes, 'a');
}

} // namespace

class M3uFastEntryTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before the other tests, so that both ways work under the same application
    // language.
    void initTestCase() { appLanguageNotifier().setValue(AppLanguage::es); }

    void rowsAreThoseOfTheParser_data() {
        QTest::addColumn<QByteArray>("extinf");
        QTest::addColumn<QByteArray>("url");
        // Of the three entries of the body (one before, one after), those the fast way made.
        QTest::addColumn<int>("fastEntries");
        // Ends with the comma that separates attributes from the title, so a row only has to
        // append its title.
        const QByteArray plain = "#EXTINF:-1 tvg-id=\"a\" tvg-logo=\"http://l.example/x.png\" "
                                 "group-title=\"News\",";
        const QByteArray ts = "http://example.com/live/1.ts";
        // The neighbours of the tested entry always take the fast way here, so the expected count
        // is 3 when the middle entry does too and 2 when it falls back.
        const auto row = [](const char* name, const QByteArray& extinf, const QByteArray& url,
                            bool taken) { QTest::newRow(name) << extinf << url << 2 + int(taken); };
        // A refused URL leaves its entry pending: the next one is the parser's.
        const auto refused = [](const char* name, const QByteArray& extinf, const QByteArray& url) {
            // Only the entry before is made the fast way: the middle URL yields no entry, and the
            // one after is left to the parser, which makes the count 1.
            QTest::newRow(name) << extinf << url << 1;
        };
        // Titles in several scripts and the cases that case folding changes.
        row("ascii", plain + "Channel One", ts, true);
        row("cyrillic", plain + "Первый канал HD", ts, true);
        row("greek", plain + "ΕΡΤ Ελληνικά", ts, true);
        row("arabic", plain + "قناة الجزيرة", ts, true);
        row("cjk", plain + "中央电视台 综合", ts, true);
        // Characters that take four bytes in UTF-8 and a surrogate pair in UTF-16, so lengths and
        // positions differ between the two forms.
        row("beyond the bmp", plain + "\xF0\x9F\x8E\xAC Cine \xF0\x9D\x90\x80", ts, true);
        row("turkish case", plain + "İSTANBUL Işık ılık", ts, true);
        row("german case", plain + "STRASSE Größe ẞ", ts, true);
        row("accents folded", plain + "Película Ñandú ÇÀÉÍÓÚ âêîôû", ts, true);
        // The Kelvin sign takes three bytes, but its lower case is the plain ASCII letter k.
        row("kelvin sign", plain + "\xE2\x84\xAA Kanal", ts, true);
        row("ascii controls at the ends", plain + "\x1C\x1D\x0B Title \x1E\x1F\x0C", ts, true);
        // The length is given because the zero byte would otherwise end the text. The literal is
        // split after \x01, since the b that follows would be read as another hex digit.
        row("control characters",
            plain + QByteArray("A\x01"
                               "b\0c",
                               5),
            ts, true);
        // Blanks of every kind around texts and inside the attribute grammar.
        row("tabs and ascii blanks", "  #EXTINF:-1 group-title=\"\tNews \",\t Title \t ", ts,
            false);
        // A no-break space and an ideographic space before the title, an em space and a byte-order
        // mark after it. Trimming them must give the same result from bytes as from decoded text.
        row("unicode blanks at the title's ends",
            plain + "\xC2\xA0\xE3\x80\x80Title\xE2\x80\x83\xEF\xBB\xBF", ts, true);
        // A title of nothing but blanks counts as empty, and without a tvg-name to fall back on
        // the entry goes to the parser.
        row("unicode blanks only", plain + "\xC2\xA0\xE2\x80\xA8", ts, false);
        row("blanks in a group", "#EXTINF:-1 group-title=\"\xC2\xA0 Cine \xE3\x80\x80\",Film", ts,
            true);
        row("blank group", "#EXTINF:-1 group-title=\" \",Film", ts, true);
        row("unicode blanks around =",
            "#EXTINF:-1 group-title\xC2\xA0=\xE2\x80\x82\"Deportes\",Gol", ts, true);
        row("a character beyond the bmp before =",
            "#EXTINF:-1 group-title\xF0\x9F\x8E\xAC=\"Deportes\",Gol", ts, true);
        row("trailing blanks on the line", plain + "Title \t", ts + " \t", true);
        row("nel at the end", plain + "Title\xC2\x85", ts, true);
        // Title rules.
        row("tvg-name fallback", "#EXTINF:-1 tvg-name=\" Named \" group-title=\"G\",", ts, true);
        // The title begins after the first comma outside quotes, so it is "Real, t" and not the
        // rest of the quoted name.
        row("comma in a quoted value", "#EXTINF:-1 tvg-name=\"a,b\" group-title=\"G\",Real, t", ts,
            true);
        row("unclosed quote", "#EXTINF:-1 tvg-name=\"abc,Title", ts, false);
        // With neither a title nor a tvg-name the entry is left to the parser, in contrast to the
        // tvg-name row above.
        row("untitled", "#EXTINF:-1 group-title=\"G\",", ts, false);
        row("keys in any case, the later one kept",
            "#EXTINF:-1 GROUP-TITLE=\"A\" Group-Title=\"B\" TVG-LOGO=\"x\",T", ts, true);
        row("empty tvg-id", "#EXTINF:-1 tvg-id=\"\" tvg-logo=\"\",T", ts, true);
        row("no attributes", "#EXTINF:-1,Just a title", ts, true);
        // Over-long texts are the parser's, in the title as in the logo. A title of exactly the
        // limit, two rows down, is still taken.
        row("over-long title", "#EXTINF:-1," + longText(kMaxEntryTextChars + 10), ts, false);
        row("over-long logo", "#EXTINF:-1 tvg-logo=\"" + longText(kMaxEntryTextChars + 1) + "\",T",
            ts, false);
        row("long title within the limit", "#EXTINF:-1," + longText(kMaxEntryTextChars), ts, true);
        // A lone Latin-1 byte and a lead byte without its continuation. Such text is left to the
        // parser, as is the two-byte form of a slash in the next row.
        row("invalid utf-8", plain + "Caf\xE9 \xC3", ts, false);
        row("overlong utf-8", plain + "\xC0\xAF", ts, false);
        // Types, extensions and catch-up.
        row("series by group", "#EXTINF:-1 group-title=\"Series | Drama\",Show", ts, true);
        row("vod by title", "#EXTINF:-1 group-title=\"X\",The Movie", ts, true);
        row("series by path", plain + "X", "http://example.com/series/u/p/1.mkv", true);
        // The extension must be found in capitals and ahead of the query.
        row("vod by extension, any case", plain + "X", "http://example.com/a/b.MP4?x=1", true);
        row("extension before a query", plain + "X", "http://example.com/a.m3u8?token=1", true);
        // "Filmore" and "cinema.ts" contain shorter words that could hint at a film; both ways
        // must judge them alike.
        row("word inside a longer one", plain + "Filmore", "http://example.com/a/cinema.ts", true);
        row("catch-up attributes",
            "#EXTINF:-1 group-title=\"News\" catchup=\"append\" catchup-days=\"3\" "
            "catchup-source=\"?utc={utc}\",T",
            ts, true);
        // The first literal is split because the d of "default" would be read as part of the hex
        // escape. The marks stand inside values and before the title, where both ways have to
        // treat them alike.
        row("byte-order marks in values",
            "#EXTINF:-1 catchup=\"\xEF\xBB\xBF"
            "default\" tvg-logo=\"\xEF\xBB\xBFx\" "
            "catchup-source=\"\xEF\xBB\xBF\",\xEF\xBB\xBF\xEF\xBB\xBFT",
            ts, true);
        row("tvg-rec flag", "#EXTINF:-1 tvg-rec=\"1\",T", ts, true);
        row("timeshift", "#EXTINF:-1 timeshift=\"0x2\",T", ts, true);
        row("catch-up time", "#EXTINF:-1 catchup-time=\"90000\" catchup-type=\"flussonic\",T", ts,
            true);
        // A value that is no number does not send the entry to the parser; the number in the row
        // must still match.
        row("bad catch-up number", "#EXTINF:-1 catchup-days=\"soon\",T", ts, true);
        row("user agent attribute", "#EXTINF:-1 http-user-agent=\"Agent\",T", ts, true);
        row("referrer attribute", "#EXTINF:-1 http-referrer=\"http://r.example/\",T", ts, true);
        row("short user agent key", "#EXTINF:-1 user-agent=\"okhttp/4.9\" group-title=\"G\",T", ts,
            true);
        row("short referrer key", "#EXTINF:-1 http-referer=\"http://r.example/\",T", ts, true);
        // The first key holds only blanks, so both ways must agree on whether the second one
        // counts.
        row("first user agent key empty",
            "#EXTINF:-1 http-user-agent=\"  \" user-agent=\"Second\",T", ts, true);
        row("both user agent keys", "#EXTINF:-1 user-agent=\"B\" http-user-agent=\"A\",T", ts,
            true);
        row("user agent key twice", "#EXTINF:-1 user-agent=\"A\" user-agent=\"B\",T", ts, true);
        row("user agent in capitals", "#EXTINF:-1 User-Agent=\"Agent\",T", ts, true);
        row("user agent with blanks and controls",
            "#EXTINF:-1 user-agent=\" \tMozilla/5.0 \x01(X11)\xC2\xA0\",T", ts, true);
        // An accented letter and a right-to-left override, a character that is invisible when
        // printed; the hex form of the rows makes it comparable.
        row("user agent not ascii", "#EXTINF:-1 user-agent=\"Agent \xC3\xA9\xE2\x80\xAE\",T", ts,
            true);
        row("user agent with a byte-order mark",
            "#EXTINF:-1 user-agent=\"\xEF\xBB\xBF"
            "A\",T",
            ts, true);
        row("user agent and catch-up",
            "#EXTINF:-1 catchup=\"append\" catchup-source=\"?utc={utc}\" user-agent=\"A\" "
            "http-referrer=\"http://r/\",T",
            ts, true);
        row("long user agent", "#EXTINF:-1 user-agent=\"" + longText(3000) + "\",T", ts, true);
        // URLs: only those that stay exactly as written are read from their bytes.
        row("https and a port", plain + "T", "https://cdn.example.net:8443/a/b.ts", true);
        row("ipv4 host", plain + "T", "http://127.0.0.1:8080/movie/u/p/7.mkv", true);
        row("ipv4 shorthand", plain + "T", "http://1.2.3/x.ts", false);
        row("ipv4 leading zero", plain + "T", "http://01.2.3.4/x.ts", false);
        row("numeric last label", plain + "T", "http://a.1com/x.ts", false);
        row("default http port", plain + "T", "http://example.com:80/x.ts", false);
        row("default https port", plain + "T", "https://example.com:443/x.ts", false);
        // Port 80 is the default of http but not of rtmp, so here it is an ordinary port and the
        // fast way takes the entry.
        row("port 80 of rtmp", plain + "T", "rtmp://example.com:80/live", true);
        row("port with a leading zero", plain + "T", "http://example.com:080/x.ts", false);
        // One more than the highest port, 65535.
        refused("port out of range", plain + "T", "http://example.com:65536/x.ts");
        row("empty port", plain + "T", "http://example.com:/x.ts", false);
        // Host names ignore case and may be written back in lower case, so a host in capitals
        // might not stay as written.
        row("upper-case host", plain + "T", "http://Example.COM/x.ts", false);
        refused("upper-case scheme", plain + "T", "HTTP://example.com/x.ts");
        row("idn host", plain + "T", "http://bücher.example/x.ts", false);
        row("ace host", plain + "T", "http://xn--bcher-kva.example/x.ts", false);
        row("user info", plain + "T", "http://u:p@example.com/x.ts", false);
        row("ipv6 host", plain + "T", "http://[::1]:8080/x.ts", false);
        row("space in the path", plain + "T", "http://example.com/a b.ts", false);
        // %41 is an escaped A, a character that needs no escape and may be unescaped when a URL is
        // normalised.
        row("percent escapes", plain + "T", "http://example.com/a%20b%41.ts", false);
        row("stray percent", plain + "T", "http://example.com/100%.ts", false);
        row("braces and brackets", plain + "T", "http://example.com/a{1}[2].ts", false);
        // Resolving the dots would turn this path into /a/c.ts.
        row("dot segments", plain + "T", "http://example.com/a/./b/../c.ts", false);
        // A name that starts with a dot is no dot segment, yet it too is left to the parser.
        row("dot file", plain + "T", "http://example.com/a/.hidden.ts", false);
        // Punctuation that may stand unescaped in a path or query, so nothing needs rewriting and
        // the fast way takes it.
        row("sub-delimiters", plain + "T", "http://example.com/a!$&'()*+,;=:@b.ts?q=1&r=a:b@c/d?",
            true);
        row("fragment", plain + "T", "http://example.com/a.ts#t=10", false);
        row("no path", plain + "T", "http://example.com", true);
        row("query only", plain + "T", "http://example.com?x=1", true);
        row("options after a bar", plain + "T", ts + "|User-Agent=VLC&Referer=http://r/", false);
        refused("not a url", plain + "T", "ftp://example.com/x.ts");
        // The bracket of the IPv6 address is never closed, so there is no host to read.
        refused("refused url", plain + "T", "http://[::1/x.ts");
    }
    void rowsAreThoseOfTheParser() {
        QFETCH(QByteArray, extinf);
        QFETCH(QByteArray, url);
        QFETCH(int, fastEntries);
        // Before and after an entry of its own, so a fallback in the middle shows too.
        const QByteArray body =
            "#EXTM3U x-tvg-url=\"http://g.example/a.xml\"\n"
            "#EXTINF:-1 group-title=\"News\",Before\nhttp://example.com/0.ts\n" +
            extinf + "\n" + url +
            "\n#EXTINF:-1 group-title=\"News\",After\nhttp://example.com/2.ts\n";
        compareBothWays(body);
        // Works on a copy, because replace() changes the array it is called on and the original
        // body is needed again below.
        compareBothWays(QByteArray(body).replace('\n', "\r\n"));
        const Rows fast = parse(body, true, 0);
        QCOMPARE(fast.taken, qsizetype(fastEntries));
    }

    // Bodies in which one line affects later ones. Only equality of the two ways is checked, not
    // how many entries were fast.
    void rowsAreThoseOfTheParserAcrossEntries_data() {
        QTest::addColumn<QByteArray>("body");
        // The second URL has no info line and the fourth entry has an empty title, with plain
        // entries around them. Entries made the fast way must count in the numbering just as the
        // parser's do.
        QTest::newRow("untitled entries numbered among plain ones")
            << QByteArray("#EXTINF:-1,A\nhttp://e.example/1\nhttp://e.example/2\n"
                          "#EXTINF:-1,B\nhttp://e.example/3\n#EXTINF:-1,\nhttp://e.example/4\n"
                          "#EXTINF:-1,C\nhttp://e.example/5\n");
        QTest::newRow("a directive between the lines")
            << QByteArray("#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=Agent\nhttp://e.example/1\n"
                          "#EXTINF:-1,B\nhttp://e.example/2\n");
        QTest::newRow("two info lines")
            << QByteArray("#EXTINF:-1,A\n#EXTINF:-1 group-title=\"G\",B\nhttp://e.example/1\n");
        QTest::newRow("blank and stray lines between")
            << QByteArray("#EXTINF:-1,A\n   \n\t\nnot a url\nhttp://e.example/1\n");
        // After the refused URL the entry A is still open and takes the next good URL, so both
        // ways have to keep it pending.
        QTest::newRow("refused url keeps the entry pending")
            << QByteArray("#EXTINF:-1,A\nhttp://[::1/x\nhttp://e.example/1\n#EXTINF:-1,B\n"
                          "http://e.example/2\n");
        // Header lines in mid-file, with entries before and after each, so a change in what the
        // header supplies must take effect at the same entry both ways.
        QTest::newRow("header attributes entries read")
            << QByteArray("#EXTINF:-1,A\nhttp://e.example/1\n#EXTM3U group-title=\"Hdr\"\n"
                          "#EXTINF:-1,B\nhttp://e.example/2\n#EXTM3U url-tvg=\"x\"\n"
                          "#EXTINF:-1,C\nhttp://e.example/3\n");
        QTest::newRow("header user agent")
            << QByteArray("#EXTM3U http-user-agent=\"Agent\"\n#EXTINF:-1,A\nhttp://e.example/1\n");
        QTest::newRow("bom before the header")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\n\xEF\xBB\xBF#EXTINF:-1,A\nhttp://e.example/1\n");
        // The last line has no line break and no URL after it, so it is only dealt with when the
        // input is finished.
        QTest::newRow("info line at the end") << QByteArray("#EXTINF:-1,A\nhttp://e.example/1\n"
                                                            "#EXTINF:-1,B");
        // Has an entry but no URL, so the comparison of failure texts matters here.
        QTest::newRow("nothing playable") << QByteArray("#EXTM3U\n#EXTINF:-1,A\n");
        QTest::newRow("duplicates") << QByteArray("#EXTINF:-1,A\nhttp://e.example/1\n"
                                                  "#EXTINF:-1,A\nhttp://e.example/1\n");
    }
    void rowsAreThoseOfTheParserAcrossEntries() {
        QFETCH(QByteArray, body);
        compareBothWays(body);
    }

    void largeProvidersEntriesTakeTheFastWay() {
        fixture::PlaylistOptions options;
        options.shape = fixture::PlaylistShape::realistic;
        options.entries = 4000;
        options.baseUrl = "http://127.0.0.1:8123";
        options.guideUrl = "http://127.0.0.1:8123/guide.xml";
        // The byte-order mark goes along with the CRLF line ends, so two runs cover both features.
        for (const bool crlf : {false, true}) {
            options.crlf = crlf;
            options.bom = crlf;
            const QByteArray body = QByteArray::fromStdString(
                fixture::generateAll(*fixture::playlistGenerator(options)));
            compareBothWays(body);
            // The fast way must really apply, or the comparison proves little.
            QCOMPARE(parse(body, true, 0).taken, qsizetype(options.entries));
        }
    }

    // A provider's playlist of another make (bench/data/second_playlist.py): other
    // attribute orders, empty attributes, "|" in group names, long right-to-left titles,
    // catch-up and user agents on some entries. Every entry takes the fast way.
    void secondShapeTakesTheFastWay() {
        QFile file(QFINDTESTDATA("../../../bench/data/second_playlist_sample.m3u"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray body = file.readAll();
        // Taken from the sample itself, so the expected count follows when the sample changes. It
        // relies on the tag appearing nowhere but at the start of info lines.
        const qsizetype entries = body.count("#EXTINF:");
        // Guards against a sample that is empty or cut short, for which the comparison would pass
        // without proving much.
        QVERIFY(entries >= 1000);
        // The sample must still contain the features this test is about: user agents, catch-up and
        // empty ids.
        QVERIFY(body.contains("user-agent=") && body.contains("catchup=") &&
                body.contains("tvg-id=\"\""));
        compareBothWays(body);
        QCOMPARE(parse(body, true, 0).taken, entries);
    }
};

// Runs with a QCoreApplication and no GUI. The .moc file has to be included below because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(M3uFastEntryTest)
#include "tst_m3u_fast_entry.moc"
