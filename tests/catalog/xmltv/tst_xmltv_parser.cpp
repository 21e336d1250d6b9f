/*
 * Drives the guide parser with bodies held in memory and checks the programmes it hands to its
 * sink, the times it reads and the errors it ends with. Helpers build a guide text, pack it as
 * gzip where needed and feed it to XmltvBodyParser in pieces. Many tests repeat a body whole and
 * in tiny pieces, since a download can be split at any byte and the result must not depend on it.
 * finish has to follow the last piece, because a plain body that merely stops short is noticed
 * only there.
 */
#include "catalog/http/gzip_stream.h"
#include "catalog/xmltv/xmltv_parser.h"
#include "common/errors.h"

#include <QTest>
#include <zlib.h>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

// Packs data as one complete gzip member in a single deflate call, which is enough because the
// output buffer has room for the worst case. Empty data gives a valid member without content.
QByteArray gzip(const QByteArray& data) {
    z_stream z{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own format.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream to take the chosen format into account, so it
    // comes after deflateInit2.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case; total_out is what deflate really wrote.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// The text should end in Z. Without a zone, Qt reads an ISO time as local, and the expected values
// would shift with the machine.
QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// A null argument leaves its attribute out, which is how {} produces a programme without a
// channel, start or stop. Values are not escaped, so callers pass XML as it should appear.
QByteArray programme(const QByteArray& channel, const QByteArray& start, const QByteArray& stop,
                     const QByteArray& inner) {
    QByteArray p = "<programme";
    if (!channel.isNull())
        p += " channel=\"" + channel + "\"";
    if (!start.isNull())
        p += " start=\"" + start + "\"";
    if (!stop.isNull())
        p += " stop=\"" + stop + "\"";
    return p + ">" + inner + "</programme>\n";
}

// The prolog can be swapped to try other declarations and document types. The tv element is closed
// here, so a body is complete unless a test cuts it.
QByteArray guide(const QByteArray& programmes,
                 const QByteArray& prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {
    return prolog + "<tv><channel id=\"c1\"><display-name>One</display-name></channel>\n" +
           programmes + "</tv>\n";
}

// Both fields can be filled at once: the programmes delivered before a failure stay next to its
// error.
struct Result {
    QList<EpgProgram> programs;
    QString error; // empty when the body was read to the end
};

Result read(const QByteArray& body, qsizetype chunk = 0, GuideFilter filter = {}) {
    Result r;
    // The sink appends to r by reference, so an exception later in the body does not lose what has
    // already arrived.
    XmltvBodyParser parser([&](EpgProgram&& p) { r.programs.append(std::move(p)); },
                           std::move(filter));
    // 0 asks for the whole body in one piece. The step then lies past the end, so the loop runs
    // once, or not at all for an empty body, which goes straight to finish.
    if (chunk <= 0)
        chunk = body.size() + 1;
    // finish is inside the try block because it can fail as feed can. Only FormatError becomes
    // text; other exceptions leave the helper and fail the test.
    try {
        // The last piece may be shorter than the step, and sliced must not reach past the end,
        // hence the std::min.
        for (qsizetype at = 0; at < body.size(); at += chunk)
            parser.feed(QByteArrayView(body).sliced(at, std::min(chunk, body.size() - at)));
        parser.finish();
    } catch (const FormatError& e) {
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

// "Second" and "<title lang" each occur once in this text, and truncatedGuide searches for them to
// place its cuts. The second programme has no description, which plainAndGzipBodies relies on.
const QByteArray kTwoProgrammes =
    guide(programme("c1", "20260305200000 +0000", "20260305210000 +0000",
                    "<title>First</title><desc>D1</desc>") +
          programme("c1", "20260305210000 +0000", "20260305220000 +0000",
                    "<title lang=\"es\">Second</title>"));

} // namespace

class XmltvParserTest : public QObject {
    Q_OBJECT
  private slots:
    // An invalid QDateTime in the expected column means that the text must be refused.
    void times_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("no offset is UTC") << "20260305201500" << utc("2026-03-05T20:15:00Z");
        // The written time is local to its offset, so UTC is the time minus the offset: 20:15 less
        // 2 hours is 18:15.
        QTest::newRow("plus offset is earlier")
            << "20260305201500 +0200" << utc("2026-03-05T18:15:00Z");
        // Subtracting -5 hours adds them: 20:15 becomes 25:15, which is 01:15 on the next day.
        QTest::newRow("minus offset is later")
            << "20260305201500 -0500" << utc("2026-03-06T01:15:00Z");
        QTest::newRow("offset without blank")
            << "20260305201500+0130" << utc("2026-03-05T18:45:00Z");
        // Zone names are not looked up. EST has no effect, and the time is read as UTC.
        QTest::newRow("text after the digits ignored")
            << "20260305201500 EST" << utc("2026-03-05T20:15:00Z");
        // In the digit form month 13 of 2026 runs on into January 2027. The ISO form is stricter
        // and refuses an impossible date such as 30 February.
        QTest::newRow("month carries over") << "20261301000000" << utc("2027-01-01T00:00:00Z");
        QTest::newRow("iso with Z") << "2026-03-05T20:15:00Z" << utc("2026-03-05T20:15:00Z");
        QTest::newRow("iso with offset")
            << "2026-03-05T20:15:00+01:00" << utc("2026-03-05T19:15:00Z");
        // Without a zone the ISO form means local time, while the digit form means UTC. Building
        // the expected value with Qt::LocalTime lets the row hold in whatever zone the test runs.
        QTest::newRow("iso without zone is local")
            << "2026-03-05T20:15:00" << QDateTime(QDate(2026, 3, 5), QTime(20, 15), Qt::LocalTime);
        QTest::newRow("iso basic form") << "20260305T201500Z" << utc("2026-03-05T20:15:00Z");
        QTest::newRow("iso basic form with offset")
            << "20260305T201500+0100" << utc("2026-03-05T19:15:00Z");
        QTest::newRow("iso offset after a blank")
            << "2026-03-05T20:15:00 +01:00" << utc("2026-03-05T19:15:00Z");
        // A comma serves as the decimal mark, and the fraction is kept: ,5 is 500 milliseconds.
        QTest::newRow("iso fraction")
            << "2026-03-05T20:15:00,5Z" << utc("2026-03-05T20:15:00Z").addMSecs(500);
        // An offset of 99 hours makes the whole time unreadable; it is not ignored in the way that
        // other trailing text is.
        QTest::newRow("absurd offset") << "20260305201500 +9999" << QDateTime();
        QTest::newRow("iso absurd offset") << "2026-03-05T20:15:00+99:00" << QDateTime();
        QTest::newRow("iso impossible day") << "2026-02-30T20:15:00Z" << QDateTime();
        QTest::newRow("unreadable") << "tomorrow" << QDateTime();
        QTest::newRow("too few digits") << "2026030520" << QDateTime();
    }
    void times() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = parseXmltvTime(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        // The overload on UTF-8 bytes must agree with the QString one on every row. The view
        // passed to it points into utf8, so the array has to outlive the call.
        const QByteArray utf8 = text.toUtf8();
        const auto ms = parseXmltvTimeMs(std::string_view(utf8.constData(), size_t(utf8.size())));
        QCOMPARE(ms.has_value(), expected.isValid());
        if (ms)
            QCOMPARE(*ms, expected.toMSecsSinceEpoch());
        QVERIFY(!parseXmltvTime(std::nullopt));
    }

    // A programme that ends before it starts, or whose time has an offset no zone has, is
    // no programme: it is dropped, the others stay.
    void senselessTimesDropTheProgramme() {
        // The window covers all the times as written, so "Back" is not dropped merely for lying
        // outside it.
        GuideFilter window;
        window.window =
            GuideWindow::fromTimes(utc("2026-03-04T00:00:00Z"), utc("2026-03-07T00:00:00Z"));
        const Result r = read(guide(programme("c1", "20260305200000 +0000", "20260305190000 +0000",
                                              "<title>Back</title>") +
                                    programme("c1", "20260305200000 +9999", "20260305210000 +9999",
                                              "<title>Far</title>") +
                                    programme("c1", "20260305200000 +0000", "20260305200000 +0000",
                                              "<title>Zero</title>") +
                                    programme("c1", "20260305210000 +0000", "20260305220000 +0000",
                                              "<title>Good</title>")),
                              0, window);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // "Zero" stays: a programme may end at the moment it starts, and only an end before the
        // start is senseless.
        QCOMPARE(r.programs.size(), 2);
        QCOMPARE(r.programs[0].title, QStringLiteral("Zero"));
        QCOMPARE(r.programs[1].title, QStringLiteral("Good"));
    }

    // Window from 10:00 to 20:00 on 2026-03-05.
    void windowEdges_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("stop");
        QTest::addColumn<bool>("kept");
        QTest::newRow("inside") << QByteArray("20260305120000") << QByteArray("20260305130000")
                                << true;
        // A programme is kept if it starts before the window's end and stops after the window's
        // start. Here 20:00:00 equals the end and is out; 19:59:59 in the next row is in.
        QTest::newRow("starts at the end")
            << QByteArray("20260305200000") << QByteArray("20260305210000") << false;
        QTest::newRow("starts just before the end")
            << QByteArray("20260305195959") << QByteArray("20260305210000") << true;
        // Touching the start is not enough either: a stop at 10:00:00 is out and one at 10:00:01
        // is in.
        QTest::newRow("ends at the start")
            << QByteArray("20260305090000") << QByteArray("20260305100000") << false;
        QTest::newRow("runs across the start")
            << QByteArray("20260305090000") << QByteArray("20260305100001") << true;
        // 20:30 at +0100 is 19:30 UTC, before the end at 20:00. Comparing the written time without
        // its offset would drop the programme.
        QTest::newRow("offset moves it inside")
            << QByteArray("20260305203000 +0100") << QByteArray() << true;
        // With no stop only the start counts, so a programme from 05:00 is kept although it began
        // five hours before the window.
        QTest::newRow("no stop, starts before end")
            << QByteArray("20260305050000") << QByteArray() << true;
        // With a window set, a programme without a readable start cannot be placed and is dropped.
        QTest::newRow("no start") << QByteArray() << QByteArray("20260305130000") << false;
        QTest::newRow("unreadable start")
            << QByteArray("soon") << QByteArray("20260305130000") << false;
    }
    void windowEdges() {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, stop);
        QFETCH(bool, kept);
        const GuideWindow window =
            GuideWindow::fromTimes(utc("2026-03-05T10:00:00Z"), utc("2026-03-05T20:00:00Z"));
        const Result r = read(guide(programme("c1", start, stop, "<title>T</title>")), 0,
                              GuideFilter{window, {}});
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.programs.size(), kept ? 1 : 0);
        // The same rule on built records.
        const Result all = read(guide(programme("c1", start, stop, "<title>T</title>")));
        // Without a window the parser delivers the programme in every row, even with no readable
        // start. That puts the same cases before inGuideWindow, which has to decide as the
        // parser's own filter did.
        QCOMPARE(all.programs.size(), 1);
        QCOMPARE(inGuideWindow(all.programs[0], window), kept);
    }

    // The days back follow the catch-up but stay between 1 and 14: 0 gives 1, and 30 gives 14. The
    // end is 48 hours ahead in each row.
    void windowAroundNow_data() {
        QTest::addColumn<int>("catchupDays");
        QTest::addColumn<int>("daysBack");
        QTest::newRow("no catch-up") << 0 << 1;
        QTest::newRow("a week") << 7 << 7;
        QTest::newRow("capped") << 30 << 14;
    }
    void windowAroundNow() {
        QFETCH(int, catchupDays);
        QFETCH(int, daysBack);
        const QDateTime now = utc("2026-03-05T12:00:00Z");
        const GuideWindow w = GuideWindow::around(now, catchupDays);
        QCOMPARE(w.start(), now.addDays(-daysBack));
        QCOMPARE(w.end(), now.addSecs(48 * 3600));
    }

    void plainAndGzipBodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("gzipped");
        QTest::newRow("plain") << kTwoProgrammes << false;
        QTest::newRow("gzip") << gzip(kTwoProgrammes) << true;
        // A gzip stream may consist of several members. The text is cut at byte 100, so the parser
        // must carry on in the middle of the XML when the second member begins.
        QTest::newRow("two gzip members")
            << gzip(kTwoProgrammes.left(100)) + gzip(kTwoProgrammes.mid(100)) << true;
        // The zero bytes after the member are padding and must be read neither as another member
        // nor as XML.
        QTest::newRow("gzip with trailing padding")
            << gzip(kTwoProgrammes) + QByteArray(16, '\0') << true;
    }
    void plainAndGzipBodies() {
        QFETCH(QByteArray, body);
        QFETCH(bool, gzipped);
        // 0 stands for the whole body. Pieces of one byte split every tag and the gzip header too,
        // and 13 puts the breaks at shifting places.
        for (qsizetype chunk : {qsizetype(0), qsizetype(1), qsizetype(13)}) {
            QList<EpgProgram> got;
            XmltvBodyParser parser([&](EpgProgram&& p) { got.append(std::move(p)); });
            for (qsizetype at = 0; at<body.size(); at += chunk> 0 ? chunk : body.size())
                parser.feed(QByteArrayView(body).sliced(
                    at, std::min(chunk > 0 ? chunk : body.size(), body.size() - at)));
            parser.finish();
            QCOMPARE(parser.wasGzip(), gzipped);
            QCOMPARE(got.size(), 2);
            QCOMPARE(got[0].stream_id, QStringLiteral("c1"));
            QCOMPARE(got[0].title, QStringLiteral("First"));
            QCOMPARE(got[0].description, std::optional<QString>(QStringLiteral("D1")));
            QCOMPARE(*got[0].start, utc("2026-03-05T20:00:00Z"));
            QCOMPARE(*got[0].end, utc("2026-03-05T21:00:00Z"));
            QVERIFY(!got[0].has_archive);
            QCOMPARE(got[1].title, QStringLiteral("Second"));
            // A missing description stays unset and does not become an empty text.
            QVERIFY(!got[1].description);
        }
    }

    void truncatedGuide_data() {
        QTest::addColumn<QByteArray>("body");
        // The cut falls just before the word, leaving the second programme with an open, empty
        // title.
        const qsizetype cut = kTwoProgrammes.indexOf("Second");
        QTest::newRow("plain cut inside the second programme") << kTwoProgrammes.left(cut);
        const QByteArray packed = gzip(kTwoProgrammes);
        // A gzip trailer is 8 bytes long, so taking off 12 also removes the last 4 bytes of
        // compressed data.
        QTest::newRow("gzip cut before its end") << packed.left(packed.size() - 12);
        // Five characters on from the search position, the body ends in "<titl".
        QTest::newRow("plain cut inside a tag")
            << kTwoProgrammes.left(kTwoProgrammes.indexOf("<title lang") + 5);
    }
    void truncatedGuide() {
        QFETCH(QByteArray, body);
        for (qsizetype chunk : {qsizetype(0), qsizetype(7)}) {
            const Result r = read(body, chunk);
            // What was read before the cut is delivered; the reader then fails cleanly.
            QVERIFY(!r.error.isEmpty());
            const QStringList titles = {QStringLiteral("First"), QStringLiteral("Second")};
            // How many programmes arrive depends on the cut, so none, one or two will do, but they
            // must be the right ones in the right order.
            QVERIFY(r.programs.size() <= titles.size());
            for (qsizetype i = 0; i < r.programs.size(); ++i)
                QCOMPARE(r.programs[i].title, titles[i]);
        }
        // Halving the cut body moves the end to yet another place, and that must fail as well.
        QVERIFY(!read(body.left(body.size() / 2)).error.isEmpty());
    }

    void malformedXmlFails() {
        // The last programme element is still open when tv closes, so the tags do not match. "A"
        // was complete before that point and is delivered all the same.
        const Result r = read(
            guide(programme("c1", "20260305200000", {}, "<title>A</title>") + "<programme></tv>"));
        QVERIFY(r.error.contains(QStringLiteral("not well-formed")) ||
                r.error.contains(QStringLiteral("mismatched")));
        QCOMPARE(r.programs.size(), 1);
        // A body without content is an error and not an empty guide, whether it comes plain or as
        // a gzip member that unpacks to nothing.
        QVERIFY(!read(QByteArray()).error.isEmpty());
        QVERIFY(!read(gzip(QByteArray())).error.isEmpty());
    }

    void texts_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        const QByteArray start = "20260305200000";
        QTest::newRow("HTML entities decoded")
            << guide(programme("c1", start, {}, "<title>A&nbsp;B</title><desc>x&hellip;</desc>"))
            << QString::fromUtf8("A\u00a0B") << QString::fromUtf8("x\u2026");
        // An unknown entity stays in the text with its ampersand and semicolon. Names are matched
        // with regard to case, so NBSP is not nbsp. Decoding happens once: &amp;nbsp; turns into
        // the text "&nbsp;" and goes no further.
        QTest::newRow("other undeclared entities kept as written")
            << guide(programme("c1", start, {},
                               "<title>A&bogus;B&NBSP;</title><desc>&amp;nbsp;</desc>"))
            << "A&bogus;B&NBSP;"
            << "&nbsp;";
        QTest::newRow("HTML entity with external DTD")
            << guide(programme("c1", start, {}, "<title>A&nbsp;B&unknown;</title>"),
                     "<?xml version=\"1.0\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n")
            << QString::fromUtf8("A\u00a0B&unknown;") << "<none>";
        // XML makes an undeclared entity an error in a standalone document, while a document with
        // an external DTD leaves room to skip it. Both kinds of guide must still give the same
        // title.
        QTest::newRow("HTML entity in a standalone guide")
            << guide(programme("c1", start, {}, "<title>A&nbsp;B&unknown;</title>"),
                     "<?xml version=\"1.0\" standalone='yes'?>\n")
            << QString::fromUtf8("A\u00a0B&unknown;") << "<none>";
        // The document's own declaration sets eacute to E, so the title is AEB; the HTML meaning
        // applies only to names that are not declared.
        QTest::newRow("declared entity beats the HTML one")
            << guide(programme("c1", start, {}, "<title>A&eacute;B</title>"),
                     "<!DOCTYPE tv [<!ENTITY eacute \"E\">]>\n")
            << "AEB"
            << "<none>";
        QTest::newRow("declared entity is expanded")
            << guide(programme("c1", start, {}, "<title>A&sp;B</title>"),
                     "<!DOCTYPE tv [<!ENTITY sp \" - \">]>\n")
            << "A - B"
            << "<none>";
        // &#233; is decimal for é and &#x41; is hexadecimal for A. The expected literal is split
        // before the A because the escape \xa9 would otherwise take it in as another hex digit.
        QTest::newRow("predefined and character references")
            << guide(programme("c1", start, {},
                               "<title>&lt;Tom &amp; Jerry&gt; &quot;&apos;&#233;&#x41;</title>"))
            << QString::fromUtf8("<Tom & Jerry> \"'\xc3\xa9"
                                 "A")
            << "<none>";
        // The German title holds only a blank and is passed over. After that the order decides:
        // "Hola" comes before "Hello", and "Uno" before "Two".
        QTest::newRow("first non-empty title wins")
            << guide(programme(
                   "c1", start, {},
                   "<title lang=\"de\"> </title><title lang=\"es\">Hola</title>"
                   "<title lang=\"en\">Hello</title><desc lang=\"es\">Uno</desc><desc>Two</desc>"))
            << "Hola"
            << "Uno";
        // The < inside CDATA is plain text. Blanks around the whole title are trimmed, and a
        // description of blanks counts as absent.
        QTest::newRow("cdata and trimming")
            << guide(
                   programme("c1", start, {}, "<title>  <![CDATA[a < b]]> </title><desc>  </desc>"))
            << "a < b"
            << "<none>";
        // The bytes are taken as UTF-8 whatever the prolog says. Read as ISO-8859-1, the two bytes
        // of é would become two characters.
        QTest::newRow("declared encoding is not consulted")
            << guide(programme("c1", start, {}, "<title>Caf\xc3\xa9</title>"),
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n")
            << QString::fromUtf8("Caf\xc3\xa9") << "<none>";
        // \xe9 opens a sequence that the blank breaks off, which gives one replacement character.
        // \xed\xa0\x80 would encode a surrogate, which UTF-8 forbids, and each of its three bytes
        // is replaced on its own.
        QTest::newRow("malformed UTF-8 replaced")
            << guide(programme("c1", start, {}, "<title>Caf\xe9 \xed\xa0\x80!</title>"))
            << QString::fromUtf8("Caf\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!")
            << "<none>";
        // Elements are recognised by their local name, so any namespace prefix will do.
        QTest::newRow("prefixed names")
            << QByteArray("<x:tv xmlns:x=\"urn:x\"><x:programme channel=\"c1\" "
                          "start=\"20260305200000\"><x:title>P</x:title>"
                          "</x:programme></x:tv>")
            << "P"
            << "<none>";
    }
    void texts() {
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        QFETCH(QString, description);
        // Pieces of one byte cut through entities, tags and multi-byte characters, none of which
        // may change the text.
        for (qsizetype chunk : {qsizetype(0), qsizetype(1)}) {
            const Result r = read(body, chunk);
            QCOMPARE(r.error, QString());
            QCOMPARE(r.programs.size(), 1);
            QCOMPARE(r.programs[0].title, title);
            QCOMPARE(r.programs[0].description.value_or(QStringLiteral("<none>")), description);
        }
    }

    // A guide as web tools write them: HTML entities in titles and descriptions.
    void guideWithHtmlEntities() {
        const QByteArray body =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
            "<tv generator-info-name=\"guide-export\">\n"
            "  <channel id=\"la1.es\"><display-name>La 1</display-name></channel>\n"
            "  <programme start=\"20260305200000 +0100\" stop=\"20260305210000 +0100\" "
            "channel=\"la1.es\">\n"
            "    <title lang=\"es\">Programa&nbsp;0</title>\n"
            "    <desc lang=\"es\">Jos&eacute; y Mar&iacute;a &ndash; &laquo;El "
            "reencuentro&raquo;. "
            "Espa&ntilde;a, 2026 &copy; RTVE &mdash; &iquest;Qui&eacute;n gana?&hellip;</desc>\n"
            "    <category lang=\"es\">Cine &amp; Series</category>\n"
            "  </programme>\n"
            "  <programme start=\"20260305210000 +0100\" channel=\"la1.es\">\n"
            "    <title>&ldquo;Noticias&rdquo; &euro;&nbsp;&amp;&nbsp;m&aacute;s &#8211; "
            "&lsquo;24h&rsquo;</title>\n"
            "    <desc>&Uuml;bersicht &agrave; la carte, 5&deg;C &plusmn; 2 &ndash; "
            "&weird;</desc>\n"
            "  </programme>\n"
            "</tv>\n";
        for (qsizetype chunk : {qsizetype(0), qsizetype(3)}) {
            const Result r = read(body, chunk);
            QCOMPARE(r.error, QString());
            QCOMPARE(r.programs.size(), 2);
            QCOMPARE(r.programs[0].title, QString::fromUtf8("Programa\u00a00"));
            QCOMPARE(r.programs[0].description,
                     std::optional(QString::fromUtf8(
                         "Jos\u00e9 y Mar\u00eda \u2013 \u00abEl reencuentro\u00bb. Espa\u00f1a, "
                         "2026 \u00a9 RTVE \u2014 \u00bfQui\u00e9n gana?\u2026")));
            QCOMPARE(r.programs[1].title,
                     QString::fromUtf8("\u201cNoticias\u201d \u20ac\u00a0&\u00a0m\u00e1s "
                                       "\u2013 \u201824h\u2019"));
            // &weird; is no HTML name, so it stays as written among the decoded entities.
            QCOMPARE(r.programs[1].description,
                     std::optional(QString::fromUtf8(
                         "\u00dcbersicht \u00e0 la carte, 5\u00b0C \u00b1 2 \u2013 &weird;")));
        }
    }

    void droppedProgrammes() {
        // The first three each lack something a programme needs: a channel, a title with text in
        // it, or a title element. None of the four has a stop, so the one that is kept shows that
        // a stop is not required.
        const Result r =
            read(guide(programme({}, "20260305200000", {}, "<title>No channel</title>") +
                       programme("c1", "20260305200000", {}, "<title> </title>") +
                       programme("c1", "20260305200000", {}, "<desc>no title</desc>") +
                       programme("c2", "20260305200000", {}, "<title>Kept</title>")));
        QCOMPARE(r.programs.size(), 1);
        QCOMPARE(r.programs[0].stream_id, QStringLiteral("c2"));
    }

    void channelFilter() {
        GuideFilter filter;
        // Only the channel set is filled and no window is given, so the channel alone decides.
        // "A2" comes after the match and must be dropped too.
        filter.channels = QSet<QString>{QStringLiteral("b")};
        const Result r = read(guide(programme("a", "20260305200000", {}, "<title>A</title>") +
                                    programme("b", "20260305200000", {}, "<title>B</title>") +
                                    programme("a", "20260305210000", {}, "<title>A2</title>")),
                              0, filter);
        QCOMPARE(r.programs.size(), 1);
        QCOMPARE(r.programs[0].title, QStringLiteral("B"));
    }

    void sinkFailureStopsCleanly() {
        int calls = 0;
        XmltvBodyParser parser([&](EpgProgram&&) {
            ++calls;
            throw std::runtime_error("stop");
        });
        // The sink's exception comes out of feed with its own type, and nothing more is delivered:
        // the body has two programmes, but calls stays at 1.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, parser.feed(kTwoProgrammes));
        QCOMPARE(calls, 1);
        // A parser that has failed cannot be continued; feeding it again is a FormatError.
        QVERIFY_THROWS_EXCEPTION(FormatError, parser.feed("<more/>"));
    }

    void plainBodyPassesThrough() {
        QByteArray out;
        GzipAutoInflater inflater([&](QByteArrayView b) { out.append(b.data(), b.size()); });
        // A gzip stream starts with the bytes 1f 8b, so this single byte does not yet tell what
        // the body is and has to be held back. The x that follows settles it as plain, and the
        // held byte must then come out first.
        inflater.feed("\x1f");
        inflater.feed("x-not gzip");
        inflater.finish();
        // In the literal the escape ends before the x, which is no hex digit, so the text starts
        // with the byte 1f followed by "x-not gzip".
        QCOMPARE(out, QByteArray("\x1fx-not gzip"));
        QVERIFY(!inflater.isGzip());
    }
};

QTEST_GUILESS_MAIN(XmltvParserTest)
#include "tst_xmltv_parser.moc"
