// A JSON body whose strings are cut as it arrives: the cut falls between characters, so the
// kept body reads as JSON with each string a prefix of the original, whatever the chunks.
#include "catalog/json/capped_json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vindrel::catalog;

namespace {

QByteArray capped(const QByteArray& body, qsizetype maxStringBytes, qsizetype chunk,
                  bool* valid = nullptr) {
    CappedJsonBody out(maxStringBytes);
    for (qsizetype i = 0; i < body.size(); i += chunk)
        out.append(QByteArrayView(body).sliced(i, std::min(chunk, body.size() - i)));
    if (valid)
        *valid = out.isValidUtf8();
    return out.take();
}

} // namespace

class CappedJsonBodyTest : public QObject {
    Q_OBJECT
  private slots:
    void cutsBetweenCharacters_data() {
        QTest::addColumn<QByteArray>("unit");
        QTest::newRow("plain letters") << QByteArray("a");
        QTest::newRow("two-byte letters") << QByteArray("\xC3\xB1");
        QTest::newRow("four-byte letters") << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("escaped surrogate pairs") << QByteArray("\\ud83d\\ude00");
        QTest::newRow("escaped quotes and backslashes") << QByteArray("\\\"\\\\");
    }
    // Every cap and chunk size: valid JSON, the short texts whole (member names are strings
    // too), the long one a prefix of the original of at least the cap.
    void cutsBetweenCharacters() {
        QFETCH(QByteArray, unit);
        const QByteArray text = unit.repeated(40);
        const QByteArray body = "[{\"n\":\"" + text + "\",\"i\":\"k\"}]";
        const QString original =
            QJsonDocument::fromJson(body).array().first().toObject().value("n").toString();
        for (const qsizetype cap : {1, 5, 7, 13, 64})
            for (const qsizetype chunk : {1, 3, 1000}) {
                bool valid = false;
                const QByteArray kept = capped(body, cap, chunk, &valid);
                QVERIFY(valid);
                QJsonParseError error;
                const QJsonDocument doc = QJsonDocument::fromJson(kept, &error);
                QVERIFY2(error.error == QJsonParseError::NoError,
                         qPrintable(kept + " cap " + QByteArray::number(cap)));
                const QJsonObject o = doc.array().first().toObject();
                QCOMPARE(o.value("i").toString(), QStringLiteral("k"));
                const QString name = o.value("n").toString();
                QVERIFY(original.startsWith(name));
                QVERIFY(!name.isEmpty());
                const qsizetype keptBytes = kept.indexOf("\",\"i\"") - 7;
                const qsizetype want = std::min(cap, text.size());
                QVERIFY2(keptBytes >= want && keptBytes < want + unit.size(),
                         qPrintable(QByteArray::number(keptBytes)));
            }
    }

    // A string of 64 MiB keeps its first bytes only, and what is held stays that small.
    void longStringIsNeverHeld() {
        CappedJsonBody body(1024);
        body.append("[\"x");
        const QByteArray block(1024 * 1024, 'x');
        for (int i = 0; i < 64; ++i) {
            body.append(block);
            QVERIFY(body.keptBytes() < 2048);
        }
        body.append("\"]");
        QVERIFY(body.isValidUtf8());
        QCOMPARE(body.receivedBytes(), qint64(64) * block.size() + 5);
        QCOMPARE(body.take(), "[\"x" + QByteArray(1023, 'x') + "\"]");
    }

    void malformedUtf8_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("in the dropped part") << QByteArray("[\"abcdefgh\xC3\x28xyz\"]");
        QTest::newRow("overlong in the dropped part") << QByteArray("[\"abcdefgh\xE0\x80\x80\"]");
        QTest::newRow("surrogate in the dropped part") << QByteArray("[\"abcdefgh\xED\xA0\x80\"]");
        QTest::newRow("cut by the closing quote") << QByteArray("[\"abcdefgh\xE2\x82\"]");
        QTest::newRow("in the kept part") << QByteArray("[\"a\xFF\"]");
        QTest::newRow("outside strings") << QByteArray("[\xC3]");
    }
    // Dropped bytes are checked as kept ones are: a malformed body stays malformed.
    void malformedUtf8() {
        QFETCH(QByteArray, body);
        for (const qsizetype chunk : {1, 1000}) {
            bool valid = true;
            capped(body, 4, chunk, &valid);
            QVERIFY(!valid);
        }
        bool valid = false;
        capped("[\"abcdefgh\xC3\xB1\xF0\x9F\x98\x80xyz\"]", 4, 1, &valid);
        QVERIFY(valid);
    }
};

QTEST_GUILESS_MAIN(CappedJsonBodyTest)
#include "tst_capped_json_body.moc"
