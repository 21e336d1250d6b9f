/*
 * Pins down the text helpers with tables of inputs and exact expected outputs: trimming, integer
 * literals, number texts, URL normalising and form encoding. Qt Test runs each slot once per row
 * of the _data slot with the same name, and the slot fetches its columns by name.
 */
#include "common/text.h"
#include "common/url.h"

#include <QTest>

using namespace vindrel;

class TextTest : public QObject {
    Q_OBJECT
  private slots:
    void trimming_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks") << "  a b  "
                                << "a b";
        // The byte order mark has to go although Unicode does not class it as white space.
        QTest::newRow("bom") << QString::fromUtf8("\xEF\xBB\xBFname") << "name";
        QTest::newRow("nbsp and ideographic") << QString::fromUtf8("\xC2\xA0x\xE3\x80\x80") << "x";
        QTest::newRow("line separator") << QString::fromUtf8("\xE2\x80\xA8x\n\t") << "x";
        QTest::newRow("only blanks") << " \t "
                                     << "";
        // U+200B is not white space in Unicode either, but this one is kept, so both columns are
        // the same.
        QTest::newRow("zero width space stays")
            << QString::fromUtf8("\xE2\x80\x8Bx") << QString::fromUtf8("\xE2\x80\x8Bx");
    }
    void trimming() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(trimText(input), expected);
    }

    void integerLiterals_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << "42" << true << qint64(42);
        QTest::newRow("blanks") << "  -7 " << true << qint64(-7);
        QTest::newRow("plus") << "+3" << true << qint64(3);
        QTest::newRow("hex") << "0x1F" << true << qint64(31);
        QTest::newRow("negative hex") << "-0x10" << true << qint64(-16);
        QTest::newRow("max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        // The magnitude of the minimum is one more than the maximum, so the digits cannot be read
        // as a positive qint64 and negated afterwards.
        QTest::newRow("min") << "-9223372036854775808" << true
                             << std::numeric_limits<qint64>::min();
        // One above the maximum is refused, neither clamped nor wrapped.
        QTest::newRow("overflow") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("fraction") << "1.5" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("hex prefix only") << "0x" << false << qint64(0);
        QTest::newRow("inner blank") << "1 2" << false << qint64(0);
    }
    void integerLiterals() {
        QFETCH(QString, input);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const auto parsed = parseIntegerLiteral(input);
        QCOMPARE(parsed.has_value(), valid);
        // The zeros in the invalid rows only fill the column; they are not compared.
        if (valid)
            QCOMPARE(*parsed, value);
    }

    void numberTexts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // A whole double keeps its .0, which tells it from the integer 8.
        QTest::newRow("integral") << 8.0 << "8.0";
        QTest::newRow("fraction") << 7.25 << "7.25";
        QTest::newRow("shortest") << 0.1 << "0.1";
        QTest::newRow("negative") << -2.5 << "-2.5";
        // The exponent form starts at 1e21; 1e20 is still written out in full.
        QTest::newRow("1e21") << 1e21 << "1e+21";
        QTest::newRow("below 1e21") << 1e20 << "100000000000000000000.0";
        // The lower limit: 1e-6 is the smallest power of ten written out, and 1.5e-7 already takes
        // an exponent, without a padding zero.
        QTest::newRow("1e-6") << 1e-6 << "0.000001";
        QTest::newRow("below 1e-6") << 1.5e-7 << "1.5e-7";
        QTest::newRow("big fraction") << 1.2345e22 << "1.2345e+22";
        QTest::newRow("zero") << 0.0 << "0.0";
    }
    void numberTexts() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(numberText(value), expected);
    }

    void integersArePlain() {
        QCOMPARE(numberText(qint64(-12)), QStringLiteral("-12"));
        QCOMPARE(boolText(true), QStringLiteral("true"));
    }

    void urls_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Scheme and host become lower case, the default port 80 goes, and the dot segments are
        // resolved: /a/./b/../c gives /a/c.
        QTest::newRow("case and port") << "HTTP://Example.COM:80/a/./b/../c"
                                       << "http://example.com/a/c";
        QTest::newRow("https port") << "https://h.tv:443/x"
                                    << "https://h.tv/x";
        QTest::newRow("other port kept") << "http://h.tv:8080/"
                                         << "http://h.tv:8080/";
    }
    void urls() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const auto url = parseUrl(input);
        QVERIFY(url);
        QCOMPARE(url->toString(), expected);
    }

    void formEncoding() {
        // A space becomes + in a form, so a real + has to become %2B to stay distinct.
        QCOMPARE(formEncode(QStringLiteral("a+b c/&=")), QStringLiteral("a%2Bb+c%2F%26%3D"));
        QCOMPARE(formQuery({{"username", "u"}, {"password", "p+1"}}),
                 QStringLiteral("username=u&password=p%2B1"));
        // In a path + does not stand for a space, so the space is written %20 here.
        QCOMPARE(encodePathSegment(QStringLiteral("a b+/")), QStringLiteral("a%20b%2B%2F"));
        QUrl url(QStringLiteral("http://h/player_api.php"));
        url.setQuery(formQuery({{"password", "p+1"}}), QUrl::StrictMode);
        // The encoded query must pass through QUrl unchanged: decoded to +, it would be read as a
        // space, and encoded twice it would be %252B.
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral("http://h/player_api.php?password=p%2B1"));
    }
};

QTEST_GUILESS_MAIN(TextTest)
#include "tst_text.moc"
