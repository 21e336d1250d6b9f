// The guide read in pieces side by side gives what one reader of the whole text gives:
// the same programmes in the same order, the same count, the same failure and its line,
// for documents whose cuts fall in awkward places and pieces down to one byte.
#include "catalog/xmltv/xmltv_parser.h"
#include "catalog/xmltv/xmltv_piece_reader.h"
#include "common/errors.h"
#include "fixture_provider/generators.h"

#include <QRandomGenerator>
#include <QTest>
#include <mutex>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

// Runs each document through one XmltvParser and through an XmltvPieceReader and demands equal
// results, so the single reader's outcome is the expected value and a malformed document needs no
// hand-written answer. Both paths fill this struct: programmes arrive through the sink, a thrown
// failure becomes text, and the counters are read after the feeding has ended or failed. What was
// delivered before a failure stays in the list and is compared too. The documents come from
// hand-made rows, from damage drawn with a fixed seed and from a generated guide.
struct Reading {
    QList<EpgProgram> programs;
    QString error; // empty when read to the end
    qint64 seen = 0;
    qint64 piecesAlone = 0;
};

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// One reader over the whole text; `whole` false: the text stopped short (no finish).
Reading readWhole(const QByteArray& body, GuideFilter filter, bool whole = true) {
    Reading r;
    XmltvParser parser([&](EpgProgram&& p) { r.programs.append(std::move(p)); }, std::move(filter));
    try {
        parser.feed(body);
        if (whole)
            parser.finish();
    } catch (const std::exception& e) {
        r.error = errorText(e);
    }
    r.seen = parser.programmesSeen();
    return r;
}

// `owned`: each slice is handed over as a QByteArray of its own, which the pieces cut from
// it share (as the import hands over its chunks), instead of being copied in.
Reading readInPieces(const QByteArray& body, GuideFilter filter, XmltvPieceTuning tuning,
                     qsizetype feedBytes, bool whole = true, bool owned = false) {
    // The result and the mutex are declared before the reader, so they outlive it and the sink's
    // references stay valid until the reader is destroyed.
    Reading r;
    std::mutex mutex; // the sink runs on a thread of the reader
    XmltvPieceReader reader(
        [&](EpgProgram&& p) {
            const std::lock_guard lock(mutex);
            r.programs.append(std::move(p));
        },
        std::move(filter), tuning);
    try {
        // Slices cover the text once and in order: 10 bytes fed by 4 go as 4, 4 and 2. The step
        // must be above zero or the loop never ends. An empty text is never fed, so only the
        // closing call runs.
        for (qsizetype at = 0; at < body.size(); at += feedBytes) {
            const QByteArrayView slice =
                QByteArrayView(body).sliced(at, std::min(feedBytes, body.size() - at));
            if (owned)
                reader.feed(slice.toByteArray());
            else
                reader.feed(slice);
        }
        if (whole)
            reader.finish();
        else
            reader.finishShort();
    } catch (const std::exception& e) {
        r.error = errorText(e);
    }
    r.seen = reader.programmesSeen();
    r.piecesAlone = reader.piecesReadAlone();
    return r;
}

// The stop time is the last second of the start's day: start 20260305200000 gives stop
// 20260305235959, so the start must begin with its eight date digits. Arguments are inserted
// unescaped, which lets the cases pass in markup, entities and broken bytes.
QByteArray programme(const QByteArray& channel, const QByteArray& start, const QByteArray& inner) {
    return "<programme start=\"" + start + " +0000\" stop=\"" + start.left(8) +
           "235959 +0000\" channel=\"" + channel + "\">" + inner + "</programme>\n";
}

// The body stands between a first and a last programme, so whatever a case puts there has ordinary
// elements on both sides to lose, repeat or reorder. A prolog passed in replaces the default one
// entirely, XML declaration included.
QByteArray guide(const QByteArray& body, const QByteArray& prolog = "<?xml version=\"1.0\"?>\n") {
    return prolog + "<tv>\n<channel id=\"c1\"><display-name>One</display-name></channel>\n" +
           programme("c1", "20260305200000", "<title>First</title><desc>D1</desc>") + body +
           programme("c2", "20260305210000", "<title>Last</title>") + "</tv>\n";
}

// Starts at 20:30, between the 20:00 and 21:00 programmes of the guide around it. Cases that
// repeat it hold identical neighbours, so a lost or doubled copy shows in the list's size.
const QByteArray kMiddle = programme("c1", "20260305203000", "<title>Middle</title>");

// Asks the generator for 12 channels of 60 programmes, 720 in all, enough text to fill many small
// pieces.
QByteArray realisticGuide() {
    fixture::GuideOptions options;
    options.channels = 12;
    options.programmesPerChannel = 60;
    options.startEpochSeconds = 1772740800; // 2026-03-05T20:00:00Z
    options.undeclaredEntities = true;
    const auto generator = fixture::guideGenerator(options);
    return QByteArray::fromStdString(fixture::generateAll(*generator));
}

// The sizes are compared before the loop, which keeps the indexing in range. The number of pieces
// read alone is left out, since it depends on the cutting and stays 0 for the single reader. A
// failing QCOMPARE normally returns from this helper only, so a caller's loop goes on to its next
// case.
void compareReadings(const Reading& got, const Reading& want) {
    QCOMPARE(got.error, want.error);
    QCOMPARE(got.programs.size(), want.programs.size());
    for (qsizetype i = 0; i < want.programs.size(); ++i)
        QCOMPARE(got.programs[i], want.programs[i]);
    QCOMPARE(got.seen, want.seen);
}

} // namespace

class XmltvPieceReaderTest : public QObject {
    Q_OBJECT
  private slots:
    void sameAsOneReader_data() {
        QTest::addColumn<QByteArray>("body");
        const QByteArray p = kMiddle;
        QTest::newRow("plain") << guide(p + p);
        QTest::newRow("no line breaks") << guide(p + p).replace('\n', "");
        QTest::newRow("CR LF and lone CR")
            << guide(p).replace("\n", "\r\n") + QByteArray("\r<!-- end -->\r");
        // The entity's value puts the bytes "<programme" inside the DOCTYPE, where no element
        // starts. The references come after the declarations, so a piece that begins past the
        // DOCTYPE must still know them.
        QTest::newRow("declared entities")
            << guide(programme("c1", "20260305203000", "<title>&show; &amp2;</title>"),
                     "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY show \"Declared "
                     "<programme\">\n<!ENTITY amp2 \"&#38;#38;\">\n]>\n");
        // The programme carries no channel attribute. The value c9 is declared only in the
        // DOCTYPE, so the element's own bytes are not enough to read it.
        QTest::newRow("attribute default from the DOCTYPE")
            << guide("<programme start=\"20260305203000\"><title>Defaulted</title></programme>",
                     "<!DOCTYPE tv [<!ATTLIST programme channel CDATA \"c9\">]>\n");
        QTest::newRow("html and unknown entities")
            << guide(programme("c1", "20260305203000",
                               "<title>Caf&eacute;&nbsp;&weird;</title><desc>&lt;programme&gt; "
                               "&#8211;</desc>"));
        QTest::newRow("standalone yes")
            << guide(programme("c1", "20260305203000", "<title>A&nbsp;B</title>"),
                     "<?xml version=\"1.0\" standalone=\"yes\"?>\n");
        // Both tags are title text here. Taking either for markup would cut the title or end the
        // guide early.
        QTest::newRow("CDATA holding elements") << guide(programme(
            "c1", "20260305203000", "<title><![CDATA[<programme channel=\"x\"> </tv>]]></title>"));
        // The comment holds a complete programme and a line break. A piece started inside it would
        // deliver the ghost as a programme.
        QTest::newRow("comments holding elements")
            << guide("<!-- <programme channel=\"c1\" start=\"20260305203000\"><title>Ghost"
                     "</title></programme>\n<channel id=\"c3\"> -->\n" +
                     p);
        QTest::newRow("processing instruction holding an element")
            << guide("<?note <programme channel=\"c1\"> ?>\n" + p);
        QTest::newRow("prolog comment holding an element")
            << guide(p, "<?xml version=\"1.0\"?>\n<!-- <channel id=\"x\"> -->\n");
        // These programmes lie one level deeper than usual, and the group that encloses them opens
        // before the first and closes after the second.
        QTest::newRow("programmes inside another element")
            << guide("<group>\n" + p + p + "</group>\n");
        // The inner programme starts while the outer one is still open, and the outer has a
        // description to come. A cut at the inner start tag would separate the outer element from
        // its end.
        QTest::newRow("programme inside a programme")
            << guide("<programme channel=\"c1\" start=\"20260305200000\"><title>Outer</title>" + p +
                     "<desc>after</desc></programme>\n");
        // The prefix x is bound on the root alone, so a piece without the root's start tag cannot
        // resolve x:programme by itself.
        QTest::newRow("prefixed names")
            << QByteArray("<x:tv xmlns:x=\"urn:x\">\n<x:programme channel=\"c1\" "
                          "start=\"20260305200000\"><x:title>Prefixed</x:title></x:programme>\n"
                          "<programme channel=\"c1\" start=\"20260305210000\"><title>Plain"
                          "</title></programme>\n</x:tv>\n");
        // The declaration names ISO-8859-1, yet the accented letter is written as its two UTF-8
        // bytes and a UTF-8 byte order mark comes first. Each piece has to settle on the same
        // decoding.
        QTest::newRow("other encoding named, BOM")
            << guide(programme("c1", "20260305203000", "<title>Caf\xc3\xa9</title>"),
                     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
        // The stray bytes are the first two of a three-byte and of a four-byte UTF-8 sequence,
        // each directly followed by a programme tag. A decoder still waiting for the rest when the
        // text is cut there must end up with the same characters as one reading straight on.
        QTest::newRow("malformed UTF-8 before a cut")
            << guide(programme("c1", "20260305203000", "<title>bad \xff\xfe end</title>") +
                     "\xE2\x82" + p + "\xF0\x9F" + p);
        QTest::newRow("mismatched tag")
            << guide(p + "\n\n<programme channel=\"c1\"><title>x</desc></programme>\n" + p);
        const QByteArray mismatch = "<programme channel=\"c1\"><title>x</desc></programme>\n";
        // Each CR LF pair is one line break. A pair split by a cut or between two slices must not
        // count twice, or the reported line moves.
        QTest::newRow("CR LF, then an error")
            << guide(p + p + "\n" + mismatch + p).replace("\n", "\r\n");
        QTest::newRow("lone CR, then an error")
            << guide(p + p + "\n" + mismatch).replace('\n', '\r');
        // XML forbids this sequence in plain text outside CDATA, so the failure lies between
        // elements instead of within one.
        QTest::newRow("text with ]]> between programmes") << guide(p + "oops ]]>\n" + p);
        QTest::newRow("junk after the root") << guide(p) + "\n" + p;
        QTest::newRow("not a guide")
            << QByteArray("<html>\n<programme channel=\"c1\" start=\"20260305200000\"><title>x"
                          "</title></programme>\n</html>\n");
        // The last 40 bytes reach back to the closing quote of the final programme's channel, so
        // the text ends inside an attribute value: channel="c2.
        QTest::newRow("cut short") << guide(p + p).chopped(40);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>\n");
        QTest::newRow("empty root then more") << QByteArray("<tv/>\n<programme/>");
        // The 6000-byte description makes a single element larger than the 400 and 2000 byte piece
        // limits used by two of the cases.
        QTest::newRow("one huge programme")
            << guide(programme("c1", "20260305203000",
                               "<title>Long</title><desc>" + QByteArray(6000, 'd') + "</desc>") +
                     p);
        QTest::newRow("realistic guide") << realisticGuide();
    }

    void lineBreaksAsTheReaderCounts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("breaks");
        QTest::newRow("none") << QByteArray("abc") << qint64(0);
        // The breaks are at offsets 0, 8, 17, 18 and 19, so a count taken eight bytes at a time
        // meets them at the start of a group, further in and side by side.
        QTest::newRow("LF across words") << QByteArray("\n1234567\n12345678\n\n\n") << qint64(5);
        QTest::newRow("CR LF once") << QByteArray("a\r\nb\r\n") << qint64(2);
        // Counts as CR, CR, CR LF, CR, which is 4. The final CR counts although nothing follows to
        // show whether it belongs to a pair.
        QTest::newRow("CR alone, CR at the end") << QByteArray("a\rb\r\r\nc\r") << qint64(4);
        // Byte 8A is LF with the high bit set, and E2 80 A8 is the Unicode line separator. Neither
        // is a line break in XML 1.0, so just the two real LFs count.
        QTest::newRow("bytes near LF")
            << QByteArray("a\t\xc2\x8a\n\xe2\x80\xa8\n\x8a") << qint64(2);
        QTest::newRow("long") << QByteArray(1000, '\n') << qint64(1000);
    }
    void lineBreaksAsTheReaderCounts() {
        QFETCH(QByteArray, text);
        QFETCH(qint64, breaks);
        QCOMPARE(xmlLineBreaks(text), breaks);
        // The reader's own count: an error on the line after the text.
        const Reading r = readWhole("<tv>" + text + "<x></y></tv>", {});
        QVERIFY2(r.error.endsWith(QStringLiteral("(line %1)").arg(breaks + 1)),
                 qPrintable(r.error));
    }

    // Whole texts, cut into pieces of many sizes, some smaller than any element.
    void sameAsOneReader() {
        QFETCH(QByteArray, body);
        const Reading want = readWhole(body, {});
        // The sizes run from a cut wherever one byte allows it to a piece larger than the small
        // documents. The owned flag defaults to false, so rows that leave it out feed copied
        // slices.
        struct Case {
            qsizetype piece, maxPiece, feed;
            int readers;
            bool owned = false;
        };
        // Owned slices of a few bytes: names, CR LF pairs and UTF-8 sequences split
        // between the parts a piece is made of.
        const Case cases[] = {
            {1, 1 << 20, 1, 3},         {3, 1 << 20, 5, 2},
            {17, 1 << 20, 64, 3},       {200, 1 << 20, 7, 1},
            {200, 400, 1000, 2},        {1 << 20, 4 << 20, 256, 2},
            {64, 2000, 4096, 4},        {512 * 1024, 4 << 20, 1 << 20, 4},
            {1, 1 << 20, 1, 2, true},   {40, 1 << 20, 3, 3, true},
            {300, 1 << 20, 7, 2, true}, {4096, 1 << 20, 1000, 3, true},
        };
        for (const Case& c : cases) {
            XmltvPieceTuning tuning;
            tuning.pieceBytes = c.piece;
            tuning.maxPieceBytes = c.maxPiece;
            tuning.readers = c.readers;
            const Reading got = readInPieces(body, {}, tuning, c.feed, true, c.owned);
            const QByteArray where = "pieces of " + QByteArray::number(c.piece) + ", max " +
                                     QByteArray::number(c.maxPiece) +
                                     (c.owned ? ", owned slices of " : ", copied slices of ") +
                                     QByteArray::number(c.feed);
            // The comparison below does not say which tuning was in use, so the case is printed
            // first.
            if (got.error != want.error || got.programs != want.programs || got.seen != want.seen)
                qWarning("differs with %s: error '%s' against '%s', %lld against %lld programmes",
                         where.constData(), qPrintable(got.error), qPrintable(want.error),
                         (long long)got.programs.size(), (long long)want.programs.size());
            compareReadings(got, want);
        }
        // Read in order from the start, as on two cores: nothing is read on its own.
        XmltvPieceTuning inOrder;
        inOrder.pieceBytes = 64;
        // With this set, the small pieces must still give the same result while the count of
        // pieces read alone stays at 0.
        inOrder.inOrder = true;
        const Reading got = readInPieces(body, {}, inOrder, 100);
        compareReadings(got, want);
        QCOMPARE(got.piecesAlone, 0);
    }

    // Documents damaged at random (a fixed seed): markup that opens or closes comments,
    // CDATA, elements, quotes and lines where the cuts fall.
    void damagedDocumentsAgree() {
        const QByteArray tokens[] = {"<programme ",  "<channel ", "<!--",     "-->",    "<![CDATA[",
                                     "]]>",          "\r",        "\xE2\x82", "&nbsp;", "&x;",
                                     "</tv>",        "<tv>",      "\"",       ">",      "<",
                                     "</programme>", "<title>"};
        // The rounds alternate between the two bases, 150 each. The second adds a comment, an
        // enclosing group and a DOCTYPE for the damage to hit.
        const QByteArray bases[] = {
            guide(kMiddle + kMiddle + kMiddle),
            guide("<!-- c -->\n" + kMiddle + "<group>" + kMiddle + "</group>\n",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY e \"E\">]>\n")};
        // The same generator draws the edits, the piece size and the slice size. Adding, removing
        // or reordering a draw therefore changes every later document.
        QRandomGenerator random(20261216);
        int differing = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray body = bases[round % std::size(bases)];
            // One to three edits per document, as bounded(3) gives 0 to 2. The count is drawn
            // once, before the first edit.
            for (int m = 0, count = 1 + int(random.bounded(3)); m < count; ++m) {
                // The upper bound is exclusive, so the position is always an existing byte. Three
                // edits remove at most 36 bytes, far fewer than either base holds, so the body
                // never becomes empty.
                const qsizetype at = qsizetype(random.bounded(int(body.size())));
                switch (random.bounded(3)) {
                case 0:
                    body.insert(at, tokens[random.bounded(int(std::size(tokens)))]);
                    break;
                case 1:
                    body.remove(at, 1 + qsizetype(random.bounded(12)));
                    break;
                default:
                    // Any byte value can land here, including NUL and bytes that are invalid in
                    // UTF-8.
                    body[at] = char(random.bounded(256));
                }
            }
            const Reading want = readWhole(body, {});
            XmltvPieceTuning tuning;
            tuning.pieceBytes = 1 + qsizetype(random.bounded(40));
            tuning.readers = 2;
            const Reading got = readInPieces(body, {}, tuning, 1 + qsizetype(random.bounded(50)));
            if (got.error != want.error || got.programs != want.programs || got.seen != want.seen) {
                // Mismatches are counted instead of ending the test, so one run prints every
                // document that differs along with both errors.
                ++differing;
                qWarning() << "differs:" << body << got.error << want.error;
            }
        }
        QCOMPARE(differing, 0);
    }

    // A download cut anywhere: what came is read as far as it goes, as one reader does.
    // The point of it all: a clean guide is read in pieces, not in order from the start.
    void cleanGuideIsReadInPieces() {
        const QByteArray body = realisticGuide();
        // Pieces larger than the head's limit, and pieces of a few programmes.
        for (const qsizetype piece : {qsizetype(100 * 1024), qsizetype(4096)}) {
            XmltvPieceTuning tuning;
            tuning.pieceBytes = piece;
            tuning.readers = 3;
            const Reading got = readInPieces(body, {}, tuning, 1000);
            compareReadings(got, readWhole(body, {}));
            // Pieces end at the first cut after their size: a little longer than that.
            QVERIFY2(got.piecesAlone >= body.size() / (piece + piece / 4),
                     QByteArray::number(got.piecesAlone) + " of " +
                         QByteArray::number(body.size()));
        }
    }

    void textStoppingShort() {
        const QByteArray body = realisticGuide();
        GuideFilter filter;
        // In milliseconds, from two hours after the generated guide's start to nine hours later:
        // 22:00 UTC on 5 March to 07:00 UTC on 6 March 2026. With the two channels below, the
        // filter has programmes to drop on both counts.
        filter.window = GuideWindow{1772748000000, 1772780400000};
        filter.channels = QSet<QString>{QStringLiteral("ch1"), QStringLiteral("ch3")};
        // The lengths are nothing at all, a stop within the first bytes, one in the middle and one
        // just before the end. At 0 nothing is fed and the reader only gets the short finish.
        for (const qsizetype at : {qsizetype(0), qsizetype(30), body.size() / 3, body.size() - 5}) {
            const QByteArray part = body.left(at);
            const Reading want = readWhole(part, filter, false);
            for (const qsizetype piece : {qsizetype(1), qsizetype(700), qsizetype(64 * 1024)}) {
                XmltvPieceTuning tuning;
                tuning.pieceBytes = piece;
                tuning.readers = 3;
                compareReadings(readInPieces(part, filter, tuning, 333, false), want);
            }
        }
        // Shows that the filter lets programmes of the full guide through, so the comparisons
        // above do not rest on a filter that rejects everything.
        QVERIFY(!readWhole(body, filter).programs.isEmpty());
    }

    // A sink that fails stops the reading: nothing reaches it afterwards, and the failure
    // comes out of the reader.
    void sinkFailureStopsTheReading() {
        const QByteArray body = realisticGuide();
        XmltvPieceTuning tuning;
        tuning.pieceBytes = 500;
        tuning.readers = 3;
        int calls = 0;
        XmltvPieceReader reader(
            [&](EpgProgram&&) {
                // Only the tenth call throws. A later call would pass quietly but raise the
                // counter, so the final check for exactly 10 proves that the sink was left alone
                // after its failure.
                if (++calls == 10)
                    throw std::runtime_error("consumer left");
            },
            {}, tuning);
        bool thrown = false;
        try {
            // The sink runs on another thread, so its failure may surface in any later feed or
            // only in finish. Both are inside the try for that reason.
            for (qsizetype at = 0; at < body.size(); at += 100)
                reader.feed(
                    QByteArrayView(body).sliced(at, std::min<qsizetype>(100, body.size() - at)));
            reader.finish();
        } catch (const std::runtime_error& e) {
            // The type and the text are both checked: the sink's own exception must arrive, not a
            // general error in its place.
            thrown = QByteArray(e.what()) == "consumer left";
        }
        QVERIFY(thrown);
        QCOMPARE(calls, 10);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(XmltvPieceReaderTest)
#include "tst_xmltv_piece_reader.moc"
