// Lenient JSON decoding: coercion rules, list shapes, paths, aliases, invalid bodies and
// where large bodies are decoded.
#include "catalog/json/json_payload.h"
#include "catalog/json/lenient_json.h"
#include "catalog/xtream/xtream_records.h"
#include "common/await_task.h"
#include "common/errors.h"
#include "common/text.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

// Feeds small JSON bodies to the lenient readers, the list and record decoders and the payload
// decoder, and checks both the values and the warnings that come back. The tables hold raw JSON
// and expected text; the test functions parse a body, run a reader or decoder, turn the result
// into text and compare it. Warnings gather in a ParseContext, or in the ParseResult of a whole
// decode, and are compared in the order they were recorded. The last tests look at threads instead
// of values: a decoder reports where it ran, or throws to see whether the failure reaches the
// waiting caller.
QString dateText(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Joins the elements with a bar. An empty list gives an empty text, which stays distinct from the
// "none" that runRule shows when a reader returns nothing at all.
template <class T> QString listText(const QList<T>& list) {
    QStringList parts;
    for (const T& v : list) {
        // The choice has to be made at compile time: QString::number has no overload for a
        // QString, so a plain if would not compile for the text lists.
        if constexpr (std::is_same_v<T, QString>)
            parts << v;
        else
            parts << QString::number(v);
    }
    return parts.join(u'|');
}

// Runs one rule on member "v" of {"v": <json>} and gives the result's text ("none" if none).
QString runRule(const QString& rule, const JsonValue& o, ParseContext& c) {
    // A default path is the document root, which is why the warnings for member "v" are expected
    // at $.v.
    const JsonPath root;
    // Takes whatever optional a reader returns and applies f only when it holds a value, so a
    // missing result never gets dereferenced.
    auto show = [](const auto& r, auto f) { return r ? f(*r) : QStringLiteral("none"); };
    // The angle brackets make blanks at the ends visible and keep a real text "none" apart from
    // the marker for no value.
    if (rule == u"text")
        return show(readText(o, "v", c, root), [](const QString& s) { return u'<' + s + u'>'; });
    if (rule == u"integer")
        return show(readInteger(o, "v", c, root), [](qint64 n) { return QString::number(n); });
    if (rule == u"floating")
        return show(readFloating(o, "v", c, root), [](double d) { return numberText(d); });
    if (rule == u"boolean")
        return show(readBoolean(o, "v", c, root), [](bool b) { return boolText(b); });
    if (rule == u"date")
        return show(readDateTime(o, "v", c, root), dateText);
    if (rule == u"text list")
        return show(readTextList(o, "v", c, root), listText<QString>);
    if (rule == u"integer list")
        return show(readIntegerList(o, "v", c, root), listText<qint64>);
    // A misspelt rule name in the table ends up here and fails the comparison, since no row
    // expects this text.
    return QStringLiteral("unknown rule");
}

// Flattens warnings to code@path, separated by blanks and in recording order, so a comparison also
// fails when the right warnings come in the wrong order. No warnings give an empty text, which is
// what the rows with "" expect.
QString codes(const QList<ParseWarning>& warnings) {
    QStringList out;
    for (const ParseWarning& w : warnings)
        out << w.code + u'@' + w.jsonPath;
    return out.join(u' ');
}

// A minimal record for the list decoder. The id is kept as text so that an element whose id is no
// number, such as "abc", can still be recognised in the result.
struct Probe {
    QString id;
    QString name;
};

// Maps one object and records warnings in the caller's context under path p. A missing or
// unreadable member becomes an empty text, so mapping does not fail for an incomplete object.
Probe mapProbe(const JsonValue& o, ParseContext& c, const JsonPath& p) {
    Probe r;
    r.id = readText(o, "stream_id", c, p).value_or(QString());
    // The value is dropped on purpose: the call is here for the warning it records. For "abc" the
    // text read above succeeds silently, and this one adds the invalid_int that the mixed list row
    // expects.
    readInteger(o, "stream_id", c, p);
    r.name = readText(o, "name", c, p).value_or(QString());
    return r;
}

// Joins the ids with commas. No records and one record with an empty id both give an empty text,
// so where that matters the number of records has to be checked as well.
QString probeIds(const QList<Probe>& list) {
    QStringList ids;
    for (const Probe& p : list)
        ids << p.id;
    return ids.join(u',');
}

// The keys tell document order from text order: sorted as text, "10" comes before "2" and the ids
// would be 31,33,32 instead of 31,32,33.
const QByteArray kListAsObject =
    "{\"1\": {\"stream_id\": 31}, \"2\": {\"stream_id\": 32}, \"10\": {\"stream_id\": 33}}";
// Objects stand at elements 0, 3 and 5 and become records 0, 1 and 2. So the bad id "abc", at
// element 3, is reported at $[1].stream_id, while the skipped 5 and "x" are reported at their own
// places, $[1] and $[4]. The null is skipped without a warning.
const QByteArray kMixedList =
    "[{\"stream_id\": 1}, 5, null, {\"stream_id\": \"abc\"}, \"x\", {\"stream_id\": 3}]";
// Both spellings of one field with different dates, so that choosing one of them has to be
// reported as a conflict.
const QByteArray kAliasItem =
    "[{\"series_id\": 1, \"releaseDate\": \"2020-01-01\", \"release_date\": \"2019-01-01\"}]";
const QByteArray kSameAlias = "[{\"series_id\": 1, \"releaseDate\": 5, \"release_date\": \"5\"}]";

} // namespace

class LenientJsonTest : public QObject {
    Q_OBJECT
  private slots:
    // Each row holds the rule's name as runRule knows it, the raw JSON of one member, the result
    // as text and the warnings as codes() writes them.
    void rules_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("warnings");

        // Text: unchanged, numbers and booleans in their text form.
        QTest::newRow("text as is") << "text" << QByteArray("\" a \"") << "< a >"
                                    << "";
        QTest::newRow("text of integer") << "text" << QByteArray("12") << "<12>"
                                         << "";
        QTest::newRow("text of float") << "text" << QByteArray("8.0") << "<8.0>"
                                       << "";
        QTest::newRow("text of decimal") << "text" << QByteArray("7.3") << "<7.3>"
                                         << "";
        QTest::newRow("text of bool") << "text" << QByteArray("true") << "<true>"
                                      << "";
        // Twenty-four digits do not fit in 64 bits, so the expected text is that of a double, with
        // its exponent, and not the digits of the body.
        QTest::newRow("text of big integer")
            << "text" << QByteArray("123456789012345678901234") << "<1.2345678901234569e+23>"
            << "";
        // A list has no text form, so there is no value and a warning. The null in the next row
        // also gives no value but counts as absent, hence no warning.
        QTest::newRow("text of list") << "text" << QByteArray("[1]") << "none"
                                      << "invalid_string@$.v";
        QTest::newRow("text of null") << "text" << QByteArray("null") << "none"
                                      << "";

        // Integers: texts and truncation.
        QTest::newRow("int from text") << "integer" << QByteArray("\"12\"") << "12"
                                       << "";
        QTest::newRow("int from 12.7") << "integer" << QByteArray("12.7") << "12"
                                       << "int_truncated@$.v";
        // A warning is due only when something is lost: "12.0" is exactly 12 and stays silent,
        // while 12.7 and "12.5" drop a fraction and are reported.
        QTest::newRow("int from text 12.0") << "integer" << QByteArray("\"12.0\"") << "12"
                                            << "";
        QTest::newRow("int from text 12.5") << "integer" << QByteArray("\"12.5\"") << "12"
                                            << "int_truncated@$.v";
        QTest::newRow("int from exponent") << "integer" << QByteArray("\"1e3\"") << "1000"
                                           << "";
        // Blanks around the number are ignored and the 0x prefix selects base 16: 1 * 16 + 15 =
        // 31.
        QTest::newRow("int from hex") << "integer" << QByteArray("\" 0x1F \"") << "31"
                                      << "";
        QTest::newRow("int from abc") << "integer" << QByteArray("\"abc\"") << "none"
                                      << "invalid_int@$.v";
        // A text of blanks only is treated like a missing value, without a warning, unlike "abc",
        // which is a value that cannot be read.
        QTest::newRow("int from empty") << "integer" << QByteArray("\"  \"") << "none"
                                        << "";
        // Booleans do not become 1 or 0 here, although the boolean rule does accept the numbers 1
        // and 0.
        QTest::newRow("int from bool") << "integer" << QByteArray("true") << "none"
                                       << "invalid_int@$.v";
        // 1e30 lies far beyond the 64-bit limit of about 9.2e18. The result is no value and a
        // warning, not the nearest limit.
        QTest::newRow("int too big") << "integer" << QByteArray("1e30") << "none"
                                     << "invalid_int@$.v";
        // The first positive integer a double cannot hold. Reading it by way of a double would
        // give 9007199254740992, so this row guards the exact integer path.
        QTest::newRow("int exact 2^53+1")
            << "integer" << QByteArray("9007199254740993") << "9007199254740993"
            << "";

        // An integer is accepted as a floating value; the expected "8.0" comes from numberText,
        // which keeps the decimal part of a whole number.
        QTest::newRow("double from 8") << "floating" << QByteArray("8") << "8.0"
                                       << "";
        QTest::newRow("double from text") << "floating" << QByteArray("\" 7.5 \"") << "7.5"
                                          << "";
        QTest::newRow("double from empty") << "floating" << QByteArray("\"\"") << "none"
                                           << "";
        QTest::newRow("double from abc") << "floating" << QByteArray("\"abc\"") << "none"
                                         << "invalid_double@$.v";

        QTest::newRow("bool TRUE") << "boolean" << QByteArray("\"TRUE\"") << "true"
                                   << "";
        QTest::newRow("bool text 1") << "boolean" << QByteArray("\" 1 \"") << "true"
                                     << "";
        QTest::newRow("bool text 0") << "boolean" << QByteArray("\"0\"") << "false"
                                     << "";
        QTest::newRow("bool 1") << "boolean" << QByteArray("1") << "true"
                                << "";
        QTest::newRow("bool 0") << "boolean" << QByteArray("0") << "false"
                                << "";
        // Only 0 and 1 count as boolean numbers. Any other number is reported, not taken as true
        // the way C++ would.
        QTest::newRow("bool 2") << "boolean" << QByteArray("2") << "none"
                                << "invalid_bool@$.v";
        QTest::newRow("bool yes") << "boolean" << QByteArray("\"yes\"") << "none"
                                  << "invalid_bool@$.v";

        // Dates: epoch seconds and milliseconds, date texts, zones.
        const QString midnight = QStringLiteral("2024-01-15T00:00:00.000Z");
        // Seconds and milliseconds are told apart by size: 1705276800 and 1705276800000 both mean
        // midnight on 2024-01-15. Read as seconds, the longer number would lie tens of thousands
        // of years ahead.
        QTest::newRow("epoch seconds text")
            << "date" << QByteArray("\"1705276800\"") << midnight << "";
        QTest::newRow("epoch ms number") << "date" << QByteArray("1705276800000") << midnight << "";
        QTest::newRow("epoch ms text")
            << "date" << QByteArray("\"1705276800000\"") << midnight << "";
        // One second before the epoch, so a small negative number is still read as seconds.
        QTest::newRow("negative epoch") << "date" << QByteArray("-1") << "1969-12-31T23:59:59.000Z"
                                        << "";
        QTest::newRow("date only") << "date" << QByteArray("\"2024-01-15\"") << midnight << "";
        // A text without a zone is taken as UTC, so its clock time comes back unchanged whatever
        // the zone of the machine.
        QTest::newRow("date and time")
            << "date" << QByteArray("\"2024-01-15 10:00:00\"") << "2024-01-15T10:00:00.000Z"
            << "";
        // Ten o'clock at one hour ahead of UTC is nine o'clock in UTC, the zone in which dateText
        // writes its result.
        QTest::newRow("iso with zone")
            << "date" << QByteArray("\"2024-01-15T10:00:00+01:00\"") << "2024-01-15T09:00:00.000Z"
            << "";
        QTest::newRow("blanks before zone")
            << "date" << QByteArray("\"2024-01-15 10:00:00 +01:00\"") << "2024-01-15T09:00:00.000Z"
            << "";
        QTest::newRow("fraction and Z")
            << "date" << QByteArray("\"2024-01-15T10:00:00.123Z\"") << "2024-01-15T10:00:00.123Z"
            << "";
        // Month 13 of 2024 rolls over into January 2025 without a warning; it is not rejected as a
        // bad date.
        QTest::newRow("month 13 carries")
            << "date" << QByteArray("\"2024-13-01\"") << "2025-01-01T00:00:00.000Z"
            << "";
        QTest::newRow("date garbage") << "date" << QByteArray("\"soon\"") << "none"
                                      << "invalid_datetime@$.v";
        // False is not taken as the number 0, which would otherwise give the epoch itself.
        QTest::newRow("date of bool") << "date" << QByteArray("false") << "none"
                                      << "invalid_datetime@$.v";

        QTest::newRow("text list")
            << "text list" << QByteArray("[\"a\", 1, null, [2], \"b\"]") << "a|1|b"
            << "invalid_string@$.v[3]";
        QTest::newRow("text list of one") << "text list" << QByteArray("\"solo\"") << "solo"
                                          << "";
        // Elements follow the integer rule one by one: "1" is read, 2.5 is cut to 2 with a
        // warning, and "x" is left out with a warning. The index in each path is the element's
        // place in the source list.
        QTest::newRow("integer list")
            << "integer list" << QByteArray("[\"1\", 2.5, \"x\"]") << "1|2"
            << "int_truncated@$.v[1] invalid_int@$.v[2]";
        QTest::newRow("integer list of one") << "integer list" << QByteArray("5") << "5"
                                             << "";
    }
    void rules() {
        QFETCH(QString, rule);
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QFETCH(QString, warnings);
        ParseContext context;
        // The same context goes to the parser and then to the reader, so a warning from parsing
        // would show up in the comparison too.
        JsonDocument doc = JsonDocument::parse("{\"v\": " + json + "}", context);
        // Stops the test when nothing was parsed, before the next line dereferences the root.
        QVERIFY(doc.root());
        QCOMPARE(runRule(rule, *doc.root(), context), expected);
        QCOMPARE(codes(context.warnings()), warnings);
    }

    void listShapes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("warnings");
        QTest::newRow("list") << QByteArray("[{\"stream_id\": 1}, {\"stream_id\": 2}]") << "1,2"
                              << "";
        QTest::newRow("list keyed by position, document order") << kListAsObject << "31,32,33"
                                                                << "map_values_list_normalized@$";
        // The member values here are scalars, so the object itself is the single record. In the
        // row above they are objects, and there the members are the records.
        QTest::newRow("one object") << QByteArray("{\"stream_id\": 7, \"name\": \"x\"}") << "7"
                                    << "single_object_list_normalized@$";
        // An object without members still counts as one record, with an empty id, not as an empty
        // list.
        QTest::newRow("empty object") << QByteArray("{}") << ""
                                      << "single_object_list_normalized@$";
        QTest::newRow("text") << QByteArray("\"nothing\"") << ""
                              << "invalid_list@$";
        QTest::newRow("null") << QByteArray("null") << ""
                              << "";
        // Record paths count the objects handed out; skipped elements keep their own index.
        QTest::newRow("mixed list")
            << kMixedList << "1,abc,3"
            << "invalid_map@$[1] invalid_int@$[1].stream_id invalid_map@$[4]";
        QTest::newRow("html page") << QByteArray("<html><body>Error</body></html>") << ""
                                   << "invalid_json@$";
        // The three bytes of a UTF-8 byte-order mark before the list are skipped without a
        // warning.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[{\"stream_id\": 4}]") << "4"
                                         << "";
        // Warnings of items read before the text broke off are not kept.
        QTest::newRow("cut off") << QByteArray(
                                        "[{\"stream_id\": \"x\"}, {\"stream_id\": 2}, {\"str")
                                 << ""
                                 << "invalid_json@$";
        // A body with no bytes is an error, whereas the JSON value null above is a valid body that
        // simply holds no list.
        QTest::newRow("empty body") << QByteArray("") << ""
                                    << "invalid_json@$";
        QTest::newRow("trailing garbage") << QByteArray("[] x") << ""
                                          << "invalid_json@$";
    }
    void listShapes() {
        QFETCH(QByteArray, body);
        QFETCH(QString, ids);
        QFETCH(QString, warnings);
        const ParseResult<QList<Probe>> result = decodeObjectList<Probe>(body, mapProbe);
        QCOMPARE(probeIds(result.value), ids);
        QCOMPARE(codes(result.warnings), warnings);
        // The ids alone cannot tell one record without an id from no record at all, so this row
        // also checks the count. The test goes by the row's name, so renaming the row would
        // silently skip it.
        if (QByteArray(QTest::currentDataTag()) == "empty object")
            QCOMPARE(result.value.size(), 1);
    }

    void invalidJsonWarning() {
        const QByteArray html("<html>Down</html>");
        const ParseResult<QList<Probe>> result = decodeObjectList<Probe>(html, mapProbe);
        QCOMPARE(result.warnings.size(), 1);
        const ParseWarning& w = result.warnings[0];
        QCOMPARE(w.rawValue, QStringLiteral("<html>Down</html>"));
        // Only the fixed start of the message is compared, because what follows the colon depends
        // on the parser's own wording.
        QVERIFY(w.message.startsWith(QStringLiteral("Failed to decode JSON body: ")));
        QVERIFY(w.toString().startsWith(
            QStringLiteral("ParseWarning(code: invalid_json, jsonPath: $, rawValue: <html>")));
    }

    // On a conflict the warning names the key that lost and carries its raw value, while the
    // message names the key that won: here 2019-01-01 is kept and 2020-01-01 is reported.
    void aliases() {
        const ParseResult<QList<XtreamSeriesItem>> conflict = decodeXtreamSeries(kAliasItem);
        QCOMPARE(codes(conflict.warnings), QStringLiteral("alias_conflict@$[0].releaseDate"));
        QCOMPARE(conflict.warnings[0].rawValue, QStringLiteral("2020-01-01"));
        QCOMPARE(conflict.warnings[0].message,
                 QStringLiteral("Conflicting alias values detected. \"release_date\" was chosen."));

        // 5 and "5" are the same value under different types.
        QCOMPARE(codes(decodeXtreamSeries(kSameAlias).warnings),
                 QStringLiteral("invalid_datetime@$[0].releaseDate"));

        ParseContext c;
        JsonDocument doc = JsonDocument::parse("{\"stop\": 2, \"end\": \"x\"}", c);
        const JsonPath root;
        // The order of the key list decides, not that of the document: "stop" comes first in the
        // body, but "end" leads the list and wins. The third key is absent and adds no warning.
        const AliasValue v =
            resolveAliases(*doc.root(), {"end", "stop", "stop_timestamp"}, c, root);
        QCOMPARE(QByteArray(v.key.data(), qsizetype(v.key.size())), QByteArray("end"));
        QCOMPARE(codes(c.warnings()), QStringLiteral("alias_conflict@$.stop"));
    }

    // A caller gets an object to read from in each of these cases, also when the member is a list,
    // is missing or has no parent. The warnings tell the cases apart: invalid_map for the wrong
    // type, missing_object_field for the other two.
    void objectFields() {
        ParseContext c;
        JsonDocument doc = JsonDocument::parse("{\"info\": [], \"user_info\": {\"auth\": 1}}", c);
        QCOMPARE(readObjectField(doc.root(), "user_info", c).MemberCount(), 1u);
        QVERIFY(readObjectField(doc.root(), "info", c).IsObject());
        QVERIFY(readObjectField(doc.root(), "server_info", c).IsObject());
        QVERIFY(readObjectField(nullptr, "movie_data", c).IsObject());
        QCOMPARE(codes(c.warnings()), QStringLiteral("invalid_map@$.info "
                                                     "missing_object_field@$.server_info "
                                                     "missing_object_field@$.movie_data"));
    }

    // Runs the coercions together on one record. "12.9" loses its fraction and gives the only
    // warning; the rating 8 and the category "3" convert without loss, and texts keep their outer
    // blanks.
    void vodRecords() {
        const QByteArray body =
            "[{\"num\": 1, \"name\": \" Film \", \"stream_id\": \"12.9\",\n"
            "            \"rating\": 8, \"category_id\": \"3\", \"container_extension\": \" mkv "
            "\",\n"
            "            \"added\": \"1705276800\", \"category_ids\": [3, \"4\"]}]";
        const ParseResult<QList<XtreamVodItem>> r = decodeXtreamVodStreams(body);
        QCOMPARE(r.value.size(), 1);
        const XtreamVodItem& item = r.value[0];
        QCOMPARE(item.stream_id, qint64(12));
        QCOMPARE(item.name, QStringLiteral(" Film "));
        QCOMPARE(item.rating, 8.0);
        QCOMPARE(item.category_id, qint64(3));
        QCOMPARE(item.container_extension, QStringLiteral(" mkv "));
        QCOMPARE(codes(r.warnings), QStringLiteral("int_truncated@$[0].stream_id"));
    }

    // The two sizes sit on either side of 128 * 1024 = 131072 bytes: one byte less is decoded on
    // the calling thread, the exact size already on a worker.
    void backgroundThreshold_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("onWorker");
        QTest::newRow("131,071 bytes") << qint64(131071) << false;
        QTest::newRow("131,072 bytes") << qint64(131072) << true;
    }
    void backgroundThreshold() {
        QFETCH(qint64, size);
        QFETCH(bool, onWorker);
        // Two brackets and size - 2 blanks make a valid empty list of exactly the wanted length,
        // so only the size can influence where it is decoded.
        QByteArray body = "[" + QByteArray(size - 2, ' ') + "]";
        QCOMPARE(body.size(), size);
        PayloadDecoder<bool> decoder = [](const QByteArray& payload) {
            ParseResult<bool> r;
            r.value = QThread::currentThread() != QCoreApplication::instance()->thread();
            // Decodes the payload as well, so that the check for no warnings below shows the body
            // reached the decoder as valid JSON.
            r.warnings = decodeObjectList<Probe>(payload, mapProbe).warnings;
            return r;
        };
        const ParseResult<bool> r = waitForTask(decodeJsonPayload<bool>(
            ParsePayloadType::json, body.size(), kParseOptions, decoder, body));
        QCOMPARE(r.value, onWorker);
        QCOMPARE(r.warnings.size(), 0);
        QVERIFY(waitForTask(probeBackgroundWorkers()));
    }

    // The job already runs on a pool thread and its body is above the size limit, yet decoding is
    // expected on that same thread. Queued to the pool instead, it would leave this worker blocked
    // while waiting for another one.
    void largeBodyInsideAWorkerStaysThere() {
        QByteArray body = "[" + QByteArray(200000, ' ') + "]";
        QFuture<bool> job = WorkerPool::shared().run([body] {
            QThread* worker = QThread::currentThread();
            PayloadDecoder<bool> decoder = [worker](const QByteArray&) {
                ParseResult<bool> r;
                r.value = QThread::currentThread() == worker;
                return r;
            };
            return waitForTask(decodeJsonPayload<bool>(ParsePayloadType::json, body.size(),
                                                       kParseOptions, decoder, body))
                .value;
        });
        // result() blocks until the job has finished.
        QVERIFY(job.result());
    }

    void decoderFailureReachesTheCaller() {
        QByteArray body(200000, ' ');
        // The return type must be spelled out: with nothing but a throw in the body it would be
        // deduced as void, which does not fit a PayloadDecoder<bool>. The blanks are no valid
        // JSON, but this decoder never reads them.
        PayloadDecoder<bool> decoder = [](const QByteArray&) -> ParseResult<bool> {
            throw FormatError(QStringLiteral("worker broke"));
        };
        QVERIFY_THROWS_EXCEPTION(
            FormatError, waitForTask(decodeJsonPayload<bool>(ParsePayloadType::json, body.size(),
                                                             kParseOptions, decoder, body)));
    }
};

// Creates a QCoreApplication without a GUI, whose thread backgroundThreshold compares against.
QTEST_GUILESS_MAIN(LenientJsonTest)
#include "tst_lenient_json.moc"
