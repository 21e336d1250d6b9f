/*
 * Puts the binary codec through round trips and through broken input. Values, method calls and
 * replies are encoded, decoded again and compared with what went in, while hand-written byte
 * strings that break the format must end in FormatError. The functions ending in _data fill a
 * table, and QtTest runs the test of the same name once per row. One test builds a large hostile
 * message and watches the process's address space, since a decoder could give the right error and
 * still reserve far too much.
 */
#include "common/errors.h"
#include "platform/codec.h"

#include <QFile>
#include <QTest>
#include <cmath>
#include <limits>

using namespace vindrel;
using namespace vindrel::platform;

Q_DECLARE_METATYPE(vindrel::platform::CodecValue)

class CodecTest : public QObject {
    Q_OBJECT
  private slots:
    void roundTrip_data() {
        QTest::addColumn<CodecValue>("value");
        QTest::addColumn<int>("kind");
        using K = CodecValue::Kind;
        QTest::newRow("null") << CodecValue() << int(K::null);
        QTest::newRow("true") << CodecValue(true) << int(K::boolean);
        QTest::newRow("false") << CodecValue(false) << int(K::boolean);
        QTest::newRow("int32 min")
            << CodecValue(std::numeric_limits<qint32>::min()) << int(K::int32);
        QTest::newRow("int32 -1") << CodecValue(qint32(-1)) << int(K::int32);
        QTest::newRow("int64 max")
            << CodecValue(std::numeric_limits<qint64>::max()) << int(K::int64);
        // 2 would fit in 32 bits, but the kind chosen by the constructor survives the trip;
        // picking by size is left to CodecValue::integer().
        QTest::newRow("int64 small stays int64") << CodecValue(qint64(2)) << int(K::int64);
        QTest::newRow("double") << CodecValue(-1234.5e-7) << int(K::float64);
        // NaN is unequal to itself under the language's own ==, so this row passes only because
        // CodecValue's comparison accepts two NaNs as equal.
        QTest::newRow("double nan") << CodecValue(std::nan("")) << int(K::float64);
        QTest::newRow("double -0") << CodecValue(-0.0) << int(K::float64);
        // A null QString is still a text, not the null value.
        QTest::newRow("empty text") << CodecValue(QString()) << int(K::text);
        QTest::newRow("text multibyte")
            << CodecValue(QStringLiteral("Cargando «ñ» 📺")) << int(K::text);
        QTest::newRow("long text") << CodecValue(QString(300, QChar('x'))) << int(K::text);
        // The explicit length keeps the leading zero byte, which would otherwise end the literal
        // at once.
        QTest::newRow("bytes") << CodecValue(QByteArray("\x00\xff\x80", 3)) << int(K::bytes);
        QTest::newRow("empty list") << CodecValue(CodecValue::List{}) << int(K::list);
        QTest::newRow("nested list")
            << CodecValue(CodecValue::List{
                   CodecValue(true), CodecValue(CodecValue::List{CodecValue("a")}), CodecValue()})
            << int(K::list);
        QTest::newRow("map keeps order and key kinds")
            << CodecValue(CodecValue::Map{{CodecValue("z"), CodecValue(qint32(1))},
                                          {CodecValue(qint32(7)), CodecValue("seven")},
                                          {CodecValue("a"), CodecValue(CodecValue::Map{})}})
            << int(K::map);
    }
    void roundTrip() {
        QFETCH(CodecValue, value);
        QFETCH(int, kind);
        // Checked before encoding too, so that a wrongly chosen constructor is told apart from a
        // fault on the way.
        QCOMPARE(int(value.kind()), kind);
        const CodecValue back = decodeValue(encodeValue(value));
        QCOMPARE(int(back.kind()), kind);
        QVERIFY(back == value);
    }

    void integerPicksSmallestKind() {
        QCOMPARE(CodecValue::integer(2).kind(), CodecValue::Kind::int32);
        // 2^40 is past the int32 maximum of 2^31 - 1. The cast comes first because shifting a
        // 32-bit int by 40 is undefined.
        QCOMPARE(CodecValue::integer(qint64(1) << 40).kind(), CodecValue::Kind::int64);
    }

    void malformedInputFails_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown tag") << QByteArray("\x42", 1);
        QTest::newRow("truncated int32") << QByteArray("\x03\x01\x02", 3);
        // The size says 5 and two bytes follow. The literal is split because a hex escape takes
        // every hex digit after it, so "\x05ab" would be read as one escape.
        QTest::newRow("text longer than message") << QByteArray("\x06\x05"
                                                                "ab",
                                                                4);
        // The size is right, but 0xC3 opens a two-byte sequence and 0x28 cannot continue it.
        QTest::newRow("invalid utf8") << QByteArray("\x06\x02\xc3\x28", 4);
        QTest::newRow("list count beyond message") << QByteArray("\x08\x7f\x00", 3);
        // The first byte is already a whole value, so decoding must also check that nothing is
        // left over.
        QTest::newRow("trailing byte") << QByteArray("\x00\x00", 2);
        QTest::newRow("oversized varint") << QByteArray("\x07\xff\xff\xff\xff\xff\x01", 7);
        QByteArray deep;
        for (int i = 0; i < kMaxCodecDepth + 2; ++i)
            deep.append("\x08\x01", 2); // a list holding one value
        // A complete innermost value, so that depth alone is wrong with this message.
        deep.append(char(0));
        QTest::newRow("nesting too deep") << deep;
    }
    void malformedInputFails() {
        QFETCH(QByteArray, data);
        QVERIFY_THROWS_EXCEPTION(FormatError, decodeValue(data));
    }

    // Sizes in a message are claims: nested lists that each claim the whole message must not
    // each reserve room for that many values (that took 117 GB of address space).
    void claimedSizesReserveLittle() {
        const qsizetype total = 16 * 1024 * 1024;
        // Seven bits per byte, lowest group first, with the top bit set while more follow: 300
        // becomes 0xAC 0x02. The do loop gives zero its one byte.
        auto varint = [](qsizetype v) {
            QByteArray out;
            do {
                out.append(char((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
                v >>= 7;
            } while (v);
            return out;
        };
        QByteArray message;
        for (int level = 0; level < 60; ++level) {
            message.append('\x08');
            // At level 0 the message holds 1 byte, so the claim is 16777216 - 1 - 4 = 16777211,
            // exactly the bytes that will follow it. A check of the count against the remaining
            // bytes therefore passes at each level.
            message += varint(total - message.size() - 4); // a four-byte claim: all that is left
        }
        // The 60 levels take 300 bytes, and 5 more go to this tag and its size, so the body brings
        // the message to exactly 16 MiB.
        const qsizetype rest = total - message.size() - 5;
        message.append('\x07');
        message += varint(rest);
        message.append(QByteArray(rest, 'x'));

        // Reads the highest virtual size so far, in kB. Resident memory would not do, as reserved
        // pages that are never touched do not count there.
        auto virtualPeakKb = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly))
                return qint64(-1);
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmPeak:"))
                    return line.mid(7).trimmed().split(' ').first().toLongLong();
            return qint64(-1);
        };
        // Taken once the message exists, so its own 16 MiB is not charged to the decoder.
        const qint64 before = virtualPeakKb();
        QVERIFY_THROWS_EXCEPTION(FormatError, decodeValue(message));
        QVERIFY2(virtualPeakKb() - before < 1024 * 1024,
                 qPrintable(QString::number((virtualPeakKb() - before) / 1024) + " MiB"));
    }

    void methodCallRoundTrip() {
        const MethodCall call{QStringLiteral("setFullScreen"), CodecValue(true)};
        const MethodCall back = decodeMethodCall(encodeMethodCall(call));
        QCOMPARE(back.method, call.method);
        QVERIFY(back.argument == call.argument);
        // The name must be a text.
        QByteArray bad = encodeValue(CodecValue(qint32(1))) + encodeValue(CodecValue());
        // Both values are well formed, so it is the kind of the first that gets refused.
        QVERIFY_THROWS_EXCEPTION(FormatError, decodeMethodCall(bad));
    }

    void replies() {
        const auto success = decodeReply(encodeReply(MethodReply::success(CodecValue("ok"))));
        QCOMPARE(success.kind, MethodReply::Kind::success);
        QCOMPARE(success.value.toText(), QStringLiteral("ok"));

        const auto error = decodeReply(
            encodeReply(MethodReply::error("E1", QStringLiteral("boom"), CodecValue(qint32(3)))));
        QCOMPARE(error.kind, MethodReply::Kind::error);
        QCOMPARE(error.errorCode, QStringLiteral("E1"));
        QCOMPARE(error.errorMessage, std::optional<QString>(QStringLiteral("boom")));
        QVERIFY(error.errorDetails == CodecValue(qint32(3)));

        const auto noMessage = decodeReply(encodeReply(MethodReply::error("E2")));
        QCOMPARE(noMessage.errorMessage, std::nullopt);

        // An empty message stands for "not implemented", which is why other replies need at least
        // one byte.
        QVERIFY(encodeReply(MethodReply::notImplemented()).isEmpty());
        QCOMPARE(decodeReply(QByteArray()).kind, MethodReply::Kind::notImplemented);
        QVERIFY_THROWS_EXCEPTION(FormatError, decodeReply(QByteArray("\x07\x00", 2)));
    }
};

QTEST_GUILESS_MAIN(CodecTest)
#include "tst_codec.moc"
