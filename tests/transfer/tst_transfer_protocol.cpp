// The transfer protocol's pure parts: the pairing offer and its link, the
// strict codecs, the address choice, the sealed box and the judgement of a
// request body.
#include "catalog/service/saved_provider_store.h"
#include "common/build_settings.h"
#include "common/errors.h"
#include "transfer/pairing_offer.h"
#include "transfer/sealed_box.h"
#include "transfer/secure_random.h"
#include "transfer/transfer_codecs.h"
#include "transfer/transfer_errors.h"
#include "transfer/transfer_network.h"
#include "transfer/transfer_request.h"

#include <QTest>
#include <rapidjson/document.h>

using namespace vindrel;
using namespace vindrel::transfer;
using catalog::SavedProvider;

namespace {

// The two messages split the failures. This one answers a text that can't be read as a version 1
// payload; kInvalid answers a version 1 payload with a missing or unacceptable field.
const QString kNotOurs = QStringLiteral("Este QR no es de Vindrel Player.");
const QString kInvalid = QStringLiteral("El QR de emparejamiento no es válido.");
// Exactly 32 characters, the length that newPairingSessionId gives.
const QString kSession = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEF");

QByteArray secret32() {
    return QByteArray(32, '\x5a');
}

// The version goes in without quotes, so the text 2 becomes a JSON number and a caller can pass
// its own quotes to get a string. Nothing is escaped: values must not contain quotes or
// backslashes.
QString payload(const QString& endpoint, const QString& session, const QString& secret,
                const QString& version = QStringLiteral("1")) {
    return QStringLiteral(R"({"v":%1,"endpoint":"%2","session":"%3","secret":"%4"})")
        .arg(version, endpoint, session, secret);
}

// Wraps a payload as the QR code carries it: the page address, a # and the JSON in base64url
// without padding.
QString linkOf(const QString& json) {
    return pairingPageAddress() + u'#' + encodeBase64Url(json.toUtf8(), false);
}

QString goodSecret() {
    return encodeBase64Url(secret32(), false);
}

// The defaults make a provider that passes the checks, so a row can change the id or the name
// alone. The default id also covers the underscore and the dash.
SavedProvider xtream(const QString& id = QStringLiteral("abcDEF12_-"),
                     const QString& name = QStringLiteral("Casa")) {
    return SavedProvider{id, name,
                         catalog::XtreamConfig{QStringLiteral("http://tv.example:8080"),
                                               QStringLiteral("ana"), QStringLiteral("pw")}};
}

// A body sealed under the given key and associated data around any plaintext.
QByteArray bodyFor(const QByteArray& plaintext, const QByteArray& key = secret32(),
                   const QString& aad = kSession, const QString& session = kSession) {
    // The session is written in clear, while aad only takes part in the seal. They are equal in a
    // proper request; separate parameters let one row break the first (403) and another the second
    // (400).
    return transferRequestJson(session, sealBox(key, plaintext, aad.toUtf8()));
}

// Takes each field as ready text, so a row can put a malformed value in one place and keep the
// rest from a properly sealed box.
QByteArray bodyWith(const QString& session, const QString& nonce, const QString& ciphertext,
                    const QString& mac) {
    return QStringLiteral(R"({"session":"%1","nonce":"%2","ciphertext":"%3","mac":"%4"})")
        .arg(session, nonce, ciphertext, mac)
        .toUtf8();
}

} // namespace

// The checks run on values alone, with no server or socket. Each function with a _data partner is
// called once per row of it, and most rows change a single property of an input that would
// otherwise pass, so a failing row points at one rule.
class TransferProtocolTest : public QObject {
    Q_OBJECT
  private slots:
    void linkRoundTrip();
    void offerFailures_data();
    void offerFailures();
    void base64Strictness_data();
    void base64Strictness();
    void utf8Strictness_data();
    void utf8Strictness();
    void privateAddresses_data();
    void privateAddresses();
    void addressChoice_data();
    void addressChoice();
    void sealing();
    void bodyVerdicts_data();
    void bodyVerdicts();
    void failureTexts_data();
    void failureTexts();
};

void TransferProtocolTest::linkRoundTrip() {
    const QString session = newPairingSessionId();
    const QByteArray secret = secureRandomBytes(32);
    QCOMPARE(session.size(), 32);
    // 32 bytes are ten groups of three, which give 40 characters, and two bytes left over, which
    // give three more: 43 without the padding sign.
    QCOMPARE(encodeBase64Url(secret, false).size(), 43);
    const QUrl endpoint(QStringLiteral("http://192.168.1.20:41234/source-transfer"));
    const QString link = pairingLink(endpoint, session, secret);
    QVERIFY(link.startsWith(QString(kAccountPortalBaseUrl) + QStringLiteral("/emparejar#")));

    // The fragment decodes back to the four keys in their order.
    const QString json = pairingPayloadText(link);
    rapidjson::Document doc;
    const QByteArray utf8 = json.toUtf8();
    doc.Parse(utf8.constData(), size_t(utf8.size()));
    QVERIFY(doc.IsObject());
    QStringList keys;
    // rapidjson keeps members in the order of the text, so walking them checks the order as well
    // as the names.
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it)
        keys << QString::fromUtf8(it->name.GetString());
    QCOMPARE(keys, (QStringList{"v", "endpoint", "session", "secret"}));

    // The link, the bare payload and the payload with blanks around give one offer.
    for (const QString& text : {link, json, QStringLiteral("  \n") + link + QStringLiteral(" ")}) {
        const PairingOffer offer = PairingOffer::parse(text);
        QCOMPARE(offer.endpoint(), endpoint);
        QCOMPARE(offer.sessionId(), session);
        QCOMPARE(offer.secret(), secret);
    }
}

// Each row is a text that parse must refuse and the message it must give. The payload rows keep
// two of the three good values and spoil the third, or leave a field out or change its type.
void TransferProtocolTest::offerFailures_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString ok = QStringLiteral("http://10.0.0.5:5000/source-transfer");
    const QString s = goodSecret();
    QTest::newRow("another app's code") << QStringLiteral("https://example.org/x") << kNotOurs;
    // Begins with a brace, so offerFailures also tries it wrapped in a link.
    QTest::newRow("not JSON") << QStringLiteral("{v:1") << kNotOurs;
    QTest::newRow("JSON array") << QStringLiteral("[1]") << kNotOurs;
    QTest::newRow("version 2") << payload(ok, kSession, s, QStringLiteral("2")) << kNotOurs;
    // The right version as a string instead of a number is still refused.
    QTest::newRow("version as text")
        << payload(ok, kSession, s, QStringLiteral("\"1\"")) << kNotOurs;
    // The dollar sign is outside the base64url alphabet, so decoding stops before there is JSON to
    // look at.
    QTest::newRow("link fragment not base64")
        << pairingPageAddress() + QStringLiteral("#a$b") << kNotOurs;
    // The base64 is correct here; the two bytes in it are not valid UTF-8.
    QTest::newRow("link fragment not UTF-8")
        << pairingPageAddress() + u'#' + encodeBase64Url(QByteArray("\xc0\xaf"), false) << kNotOurs;
    QTest::newRow("https") << payload(QStringLiteral("https://10.0.0.5:5000/source-transfer"),
                                      kSession, s)
                           << kInvalid;
    QTest::newRow("other path") << payload(QStringLiteral("http://10.0.0.5:5000/other"), kSession,
                                           s)
                                << kInvalid;
    // The address is otherwise the good one. A query, like the fragment and the user info below,
    // is refused instead of being ignored.
    QTest::newRow("query") << payload(ok + QStringLiteral("?a=1"), kSession, s) << kInvalid;
    QTest::newRow("fragment") << payload(ok + QStringLiteral("#x"), kSession, s) << kInvalid;
    QTest::newRow("user info") << payload(
                                      QStringLiteral("http://u:p@10.0.0.5:5000/source-transfer"),
                                      kSession, s)
                               << kInvalid;
    QTest::newRow("public host") << payload(QStringLiteral("http://8.8.8.8:5000/source-transfer"),
                                            kSession, s)
                                 << kInvalid;
    // The host must be a private IPv4 address in figures; a name is refused even when it means
    // this machine.
    QTest::newRow("host name") << payload(QStringLiteral("http://localhost:5000/source-transfer"),
                                          kSession, s)
                               << kInvalid;
    QTest::newRow("port 0") << payload(QStringLiteral("http://10.0.0.5:0/source-transfer"),
                                       kSession, s)
                            << kInvalid;
    QTest::newRow("session of 23") << payload(ok, kSession.left(23), s) << kInvalid;
    // Decodes without error but is one byte short, so the length has to be checked after decoding.
    QTest::newRow("secret of 31 bytes")
        << payload(ok, kSession, encodeBase64Url(QByteArray(31, 'a'), false)) << kInvalid;
    QTest::newRow("secret not base64") << payload(ok, kSession, QStringLiteral("***")) << kInvalid;
    QTest::newRow("endpoint missing")
        << QStringLiteral(R"({"v":1,"session":"%1","secret":"%2"})").arg(kSession, s) << kInvalid;
    // The number has 27 digits, more than the 23 characters refused for length above. It stands
    // for a value of the wrong type that would look long if turned into text.
    QTest::newRow("session a number")
        << QStringLiteral(
               R"({"v":1,"endpoint":"%1","session":123456789012345678901234567,"secret":"%2"})")
               .arg(ok, s)
        << kInvalid;
}

void TransferProtocolTest::offerFailures() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    for (const QString& form : {text, linkOf(text)}) {
        // A row that starts with a brace is tried twice, bare and wrapped in a link, and must fail
        // with the same message both times. Other rows are links already or no payload, so they
        // are tried only as they stand.
        if (form != text && !text.startsWith(u'{'))
            continue;
        try {
            PairingOffer::parse(form);
            // QFAIL returns from the function, so the remaining form of the row isn't tried. Only
            // TransferFormatError counts as a refusal; another exception leaves the loop and fails
            // the test.
            QFAIL("the text was accepted");
        } catch (const TransferFormatError& e) {
            QCOMPARE(e.text(), message);
        }
    }
}

void TransferProtocolTest::base64Strictness_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    // Three characters carry 18 bits: 63, 62 and 60 give 111111 111110 111100. The first 16 are ff
    // ef and the two left over are zero.
    QTest::newRow("unpadded") << QStringLiteral("_-8") << true << QByteArray("\xff\xef", 2);
    QTest::newRow("padded") << QStringLiteral("_-8=") << true << QByteArray("\xff\xef", 2);
    // An empty text is a valid encoding of no bytes, not an error.
    QTest::newRow("empty") << QString() << true << QByteArray();
    // The same two bytes as above in the standard alphabet, with / and + in place of _ and -.
    QTest::newRow("standard alphabet") << QStringLiteral("/+8=") << false << QByteArray();
    QTest::newRow("blank inside") << QStringLiteral("ab cd") << false << QByteArray();
    QTest::newRow("padding inside") << QStringLiteral("ab=cd") << false << QByteArray();
    // Five letters leave one over after a group of four, and its 6 bits can't fill a byte.
    QTest::newRow("dangling letter") << QStringLiteral("abcde") << false << QByteArray();
    // Four characters in all, so a check that the length divides by four would let it through.
    QTest::newRow("three pads") << QStringLiteral("a===") << false << QByteArray();
    QTest::newRow("non-ASCII") << QStringLiteral("abcé") << false << QByteArray();
}

void TransferProtocolTest::base64Strictness() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    try {
        // A valid text has to get past both checks here. An invalid one has to throw, and the
        // catch below then confirms that the row expected it.
        const QByteArray decoded = decodeBase64UrlPadded(text);
        QVERIFY2(valid, "accepted an invalid text");
        QCOMPARE(decoded, bytes);
    } catch (const FormatError&) {
        QVERIFY2(!valid, "refused a valid text");
    }
}

void TransferProtocolTest::utf8Strictness_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    // The literal is split because a hex escape takes in all hex digits that follow; joined, \xb1
    // and the letter a would be read as one number.
    QTest::newRow("plain and accented") << QByteArray("Canal Espa\xc3\xb1"
                                                      "a")
                                        << true;
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x93\xba") << true;
    // Decoded loosely, c0 af gives 2f, the slash, which must be written as one byte.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    // These bytes would give U+D800, half of a surrogate pair and no character of its own.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    // e2 opens a sequence of three bytes, but only one more follows.
    QTest::newRow("truncated") << QByteArray("ab\xe2\x82") << false;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    // Would give U+110000, the first value past the end of Unicode.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
}

void TransferProtocolTest::utf8Strictness() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    bool accepted = true;
    try {
        decodeStrictUtf8(bytes);
    } catch (const FormatError&) {
        accepted = false;
    }
    QCOMPARE(accepted, valid);
}

// The 172 rows sit on both sides of the block's edges: a second part of 16 or 31 is private, 15
// and 32 are not. Link-local and loopback addresses count as not private here.
void TransferProtocolTest::privateAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("10/8") << QStringLiteral("10.0.0.5") << true;
    QTest::newRow("172.16") << QStringLiteral("172.16.3.4") << true;
    QTest::newRow("172.31") << QStringLiteral("172.31.255.255") << true;
    QTest::newRow("192.168") << QStringLiteral("192.168.1.20") << true;
    QTest::newRow("172.32") << QStringLiteral("172.32.0.1") << false;
    QTest::newRow("172.15") << QStringLiteral("172.15.0.1") << false;
    QTest::newRow("link-local") << QStringLiteral("169.254.1.1") << false;
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("three parts") << QStringLiteral("10.0.0") << false;
    QTest::newRow("part over 255") << QStringLiteral("10.0.0.256") << false;
    QTest::newRow("192.169") << QStringLiteral("192.169.0.1") << false;
    // Number parsers such as QString::toInt take +1 as 1, so each part must be checked for digits
    // only.
    QTest::newRow("signed part") << QStringLiteral("10.+1.0.1") << false;
    QTest::newRow("empty part") << QStringLiteral("10..0.1") << false;
}

void TransferProtocolTest::privateAddresses() {
    QFETCH(QString, text);
    QFETCH(bool, isPrivate);
    QCOMPARE(TransferNetwork::isPrivateIpv4(text), isPrivate);
}

void TransferProtocolTest::addressChoice_data() {
    using List = QList<NetworkInterfaceEntry>;
    QTest::addColumn<List>("interfaces");
    QTest::addColumn<QString>("address");
    // The chosen address is the last one listed, so neither the order of the adapters nor the
    // order within one decides; the 192.168 range goes before 10.
    QTest::newRow("Wi-Fi over a WSL adapter")
        << List{{QStringLiteral("vEthernet (WSL)"), {QStringLiteral("172.20.0.1")}},
                {QStringLiteral("Wi-Fi"),
                 {QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.20")}}}
        << QStringLiteral("192.168.1.20");
    QTest::newRow("10. before 172.")
        << List{{QStringLiteral("eth0"), {QStringLiteral("172.16.0.9")}},
                {QStringLiteral("eth1"), {QStringLiteral("10.1.2.3")}}}
        << QStringLiteral("10.1.2.3");
    QTest::newRow("only 172.16") << List{{QStringLiteral("Ethernet"),
                                          {QStringLiteral("172.16.3.4")}}}
                                 << QStringLiteral("172.16.3.4");
    // When no address qualifies the result is an empty string, not the nearest alternative.
    QTest::newRow("only 172.32") << List{{QStringLiteral("Ethernet"),
                                          {QStringLiteral("172.32.0.1")}}}
                                 << QString();
    // All five addresses are private, so only the adapter names can rule them out. The capitals in
    // two of them show that case doesn't matter.
    QTest::newRow("virtual adapters only")
        << List{{QStringLiteral("docker0"), {QStringLiteral("172.17.0.1")}},
                {QStringLiteral("veth1234"), {QStringLiteral("10.0.0.2")}},
                {QStringLiteral("br-5f3a"), {QStringLiteral("192.168.49.1")}},
                {QStringLiteral("TAILSCALE0"), {QStringLiteral("10.64.0.1")}},
                {QStringLiteral("wg-VPN"), {QStringLiteral("10.8.0.1")}}}
        << QString();
    // The choice goes by name: veth1234 is refused above, while a veth end named lan1 is taken.
    // The test with two network namespaces relies on this.
    QTest::newRow("a test's own veth pair keeps its lan names")
        << List{{QStringLiteral("lan1"), {QStringLiteral("10.77.0.2")}}}
        << QStringLiteral("10.77.0.2");
    QTest::newRow("nothing") << List{} << QString();
}

void TransferProtocolTest::addressChoice() {
    QFETCH(QList<NetworkInterfaceEntry>, interfaces);
    QFETCH(QString, address);
    QCOMPARE(TransferNetwork::pickLocalIpv4Address(interfaces), address);
}

// Opens a box with the right key and associated data first, then changes one thing at a time and
// expects a refusal for each.
void TransferProtocolTest::sealing() {
    const QByteArray key = secret32();
    const QByteArray aad = kSession.toUtf8();
    const QByteArray plaintext = catalog::savedProviderToJson(xtream());
    const SealedBox box = sealBox(key, plaintext, aad);
    QCOMPARE(box.nonce.size(), 12);
    QCOMPARE(box.mac.size(), 16);
    QCOMPARE(openBox(key, box, aad), plaintext);
    // Two seals of one text never share a nonce.
    QVERIFY(sealBox(key, plaintext, aad).nonce != box.nonce);

    // Takes the box by value, so the original stays intact for the next case. Only a FormatError
    // counts as a refusal; another exception would end the test.
    const auto refused = [&](SealedBox changed, const QByteArray& k, const QByteArray& a) {
        try {
            openBox(k, changed, a);
            return false;
        } catch (const FormatError&) {
            return true;
        }
    };
    SealedBox flipped = box;
    // A single changed bit in the ciphertext must be enough to make the tag fail.
    flipped.ciphertext[3] = char(flipped.ciphertext[3] ^ 0x01);
    QVERIFY(refused(flipped, key, aad));
    SealedBox shortTag = box;
    // What is left is the true first byte of the tag, so comparing only the bytes present would
    // accept it. The length must be checked as well.
    shortTag.mac.truncate(1);
    QVERIFY(refused(shortTag, key, aad));
    SealedBox shortNonce = box;
    shortNonce.nonce.truncate(8);
    QVERIFY(refused(shortNonce, key, aad));
    QVERIFY(refused(box, QByteArray(32, '\x01'), aad));
    // This text also has 32 characters, so it differs from the session in content and not in
    // length.
    QVERIFY(refused(box, key, QByteArray("another session id of 32 chars!!")));
}

// Status 403 stands for JSON that doesn't carry the expected session, even when it isn't an
// object. Status 400 stands for bytes that can't be read as JSON, and for a matching session whose
// sealed part or provider is unacceptable. A good provider gives 202.
void TransferProtocolTest::bodyVerdicts_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const auto sealed = [](const SavedProvider& p) {
        return bodyFor(catalog::savedProviderToJson(p));
    };
    // One properly sealed box supplies the good parts for the rows that spoil a single field
    // through bodyWith.
    const SealedBox box =
        sealBox(secret32(), catalog::savedProviderToJson(xtream()), kSession.toUtf8());
    // These fields are padded, unlike the secret in the pairing link.
    const QString nonce = encodeBase64Url(box.nonce, true);
    const QString cipher = encodeBase64Url(box.ciphertext, true);
    const QString mac = encodeBase64Url(box.mac, true);

    QTest::newRow("valid") << sealed(xtream()) << 202;
    // The raw name has 84 characters, two blanks in front and two behind. It passes because the
    // limit of 80 applies after trimming.
    QTest::newRow("name of 80 after trimming")
        << sealed(xtream(QStringLiteral("abcdefgh"),
                         QStringLiteral("  ") + QString(80, u'n') + QStringLiteral(" \t")))
        << 202;
    QTest::newRow("M3U") << sealed(SavedProvider{
                                QStringLiteral("m3u_provider_1"), QStringLiteral("Lista"),
                                catalog::M3uConfig{QStringLiteral("Lista"),
                                                   QStringLiteral("http://x/l.m3u"), std::nullopt}})
                         << 202;
    // The box is sealed for the right session and only the clear field differs, so the answer is
    // 403 and not 400.
    QTest::newRow("wrong session")
        << bodyFor(catalog::savedProviderToJson(xtream()), secret32(), kSession,
                   QStringLiteral("ZZcdefghijklmnopqrstuvwxyzABCDEF"))
        << 403;
    QTest::newRow("JSON array") << QByteArray("[1,2]") << 403;
    QTest::newRow("JSON text") << QByteArray("\"x\"") << 403;
    QTest::newRow("session missing") << QByteArray("{\"nonce\":\"\"}") << 403;
    QTest::newRow("not JSON") << QByteArray("{\"session\":") << 400;
    QTest::newRow("not UTF-8") << QByteArray("{\"session\":\"\xc0\xaf\"}") << 400;
    QTest::newRow("sealed with another secret")
        << bodyFor(catalog::savedProviderToJson(xtream()), QByteArray(32, '\x01')) << 400;
    // The reverse case: the clear session matches, but the seal was made over other associated
    // data and can't be opened.
    QTest::newRow("sealed for another session")
        << bodyFor(catalog::savedProviderToJson(xtream()), secret32(), QStringLiteral("other"))
        << 400;
    // A true prefix of the right tag, as in the 12 byte row below, so only the length can give it
    // away.
    QTest::newRow("tag of one byte")
        << bodyWith(kSession, nonce, cipher, encodeBase64Url(box.mac.left(1), true)) << 400;
    QTest::newRow("tag of 12 bytes")
        << bodyWith(kSession, nonce, cipher, encodeBase64Url(box.mac.left(12), true)) << 400;
    // The right nonce with four zero bytes behind it; it must not be cut back to 12 and accepted.
    QTest::newRow("nonce of 16 bytes")
        << bodyWith(kSession, encodeBase64Url(box.nonce + QByteArray(4, '\0'), true), cipher, mac)
        << 400;
    QTest::newRow("mac not base64")
        << bodyWith(kSession, nonce, cipher, QStringLiteral("*")) << 400;
    QTest::newRow("mac a number")
        << QStringLiteral(R"({"session":"%1","nonce":"%2","ciphertext":"%3","mac":5})")
               .arg(kSession, nonce, cipher)
               .toUtf8()
        << 400;
    // One character below the shortest id accepted in these rows, the eight letters of abcdefgh.
    QTest::newRow("id of 7") << sealed(xtream(QStringLiteral("abcdefg"))) << 400;
    QTest::newRow("id with a dot") << sealed(xtream(QStringLiteral("abcd.efgh"))) << 400;
    QTest::newRow("id of 101") << sealed(xtream(QString(101, u'a'))) << 400;
    // The middle character is a no-break space, which has to count as blank too; otherwise a name
    // of one invisible character would pass.
    QTest::newRow("blank name") << sealed(xtream(QStringLiteral("abcdefgh"),
                                                 QStringLiteral(" \u00a0 ")))
                                << 400;
    QTest::newRow("name of 81") << sealed(xtream(QStringLiteral("abcdefgh"), QString(81, u'n')))
                                << 400;
    // This body and the ones after it are sealed correctly, so they open without error and are
    // refused for what the plaintext holds.
    QTest::newRow("plaintext an array") << bodyFor("[]") << 400;
    QTest::newRow("plaintext not UTF-8") << bodyFor("{\"id\":\"\xff\"}") << 400;
    QTest::newRow("source not an object")
        << bodyFor(R"({"id":"abcdefgh","name":"n","source":"xtream"})") << 400;
    QTest::newRow("unknown source type")
        << bodyFor(R"({"id":"abcdefgh","name":"n","source":{"type":"ftp"}})") << 400;
}

void TransferProtocolTest::bodyVerdicts() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const BodyVerdict verdict = judgeTransferBody(body, kSession, secret32());
    QCOMPARE(verdict.status, status);
    // The provider is there exactly when the status is 202, so a caller never finds one beside a
    // refusal.
    QCOMPARE(verdict.provider.has_value(), status == 202);
}

// Checks the text that goes with a verdict. It is empty for an accepted body, and some refusals
// have none either.
void TransferProtocolTest::failureTexts_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");
    const QByteArray valid = bodyFor(catalog::savedProviderToJson(xtream()));
    // Blanks after the object keep it valid JSON: only the length is wrong.
    const auto paddedTo = [&valid](qsizetype size) {
        // Needs a size no smaller than the valid body, since the difference is the number of
        // blanks added.
        return valid + QByteArray(size - valid.size(), ' ');
    };
    // The largest body still accepted. One more blank, in the next row, changes nothing in the
    // JSON but goes over the limit.
    QTest::newRow("16384 with blanks") << paddedTo(16384) << 202 << QString();
    QTest::newRow("16385 with blanks")
        << paddedTo(16385) << 400 << QStringLiteral("La solicitud supera el límite.");
    // The box opens but holds no object. The next row opens to an object whose id breaks a rule,
    // and that has a text of its own.
    QTest::newRow("plaintext an array")
        << bodyFor("[]") << 400 << QStringLiteral("Contenido no válido.");
    QTest::newRow("id of 7") << bodyFor(
                                    catalog::savedProviderToJson(xtream(QStringLiteral("abcdefg"))))
                             << 400 << QStringLiteral("El proveedor recibido no es válido.");
    // Refused with 400 but without a text, so a caller can't take an empty failure as a sign of
    // success.
    QTest::newRow("not JSON") << QByteArray("{") << 400 << QString();
}

void TransferProtocolTest::failureTexts() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, failure);
    const BodyVerdict verdict = judgeTransferBody(body, kSession, secret32());
    QCOMPARE(verdict.status, status);
    QCOMPARE(verdict.failure, failure);
}

// Nothing here needs a window, so the tests run with a core application and no display.
QTEST_GUILESS_MAIN(TransferProtocolTest)
#include "tst_transfer_protocol.moc"
