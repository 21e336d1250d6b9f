// What the process prints while a window's images fail at addresses that
// carry an account's login, as some panels send logos: the image cache's own
// failures, Qt's messages for a QML image it fetches itself, and a stray line
// with a URL all reach the output redacted, the secret in no encoding.
#include "common/logging.h"
#include "common/url.h"
#include "platform/image_cache.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>

using namespace vindrel;

namespace {

// Only lower-case letters, a digit and a dot, so percent-encoding leaves this name as it is.
const QString kUser = QStringLiteral("ana.k7user");
// The umlauts and the plus sign give the password an escaped form unlike the raw one: ä becomes
// %C3%A4 and + becomes %2B. A redaction that knew the raw text alone would miss it.
const QString kPassword = QStringLiteral("Zq9-pässwörd+x");

// Everything the process would print, after the handlers in front of it.
QStringList* printed = nullptr;
// Holds what qInstallMessageHandler returned. Qt calls just the handler installed last, so capture
// has to pass messages on through this pointer.
QtMessageHandler testRunner = nullptr;

// Records the formatted line while a test has set printed, and hands the message on in either
// case, so the runner's own report stays complete.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (printed)
        printed->append(qFormatLogMessage(type, context, message));
    testRunner(type, context, message);
}

// Every form in which a secret could reach a log line.
QStringList encodings(const QString& secret) {
    // Base64 and hex work on bytes, so the text is turned into UTF-8 first; ä then counts as two
    // bytes.
    const QByteArray utf8 = secret.toUtf8();
    return {secret,
            QString::fromLatin1(QUrl::toPercentEncoding(secret)),
            QString::fromLatin1(QUrl::toPercentEncoding(secret)).toLower(),
            formEncode(secret),
            QString::fromLatin1(utf8.toBase64()),
            QString::fromLatin1(
                utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
            QString::fromLatin1(utf8.toHex())};
}

} // namespace

class ImageLogWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // The test runner's handler stays last; the redaction goes in front
        // of the capture, as the application installs it in front of Qt's.
        testRunner = qInstallMessageHandler(capture);
        // Must follow the line above: the handler installed last is called first. In the other
        // order capture would record the text before it was redacted.
        installRedactingMessageHandler();
    }

    void failedImagesLeaveNoSecretInTheOutput() {
        QStringList lines;
        printed = &lines;
        test::FixtureServer server; // answers 404 to every path it was not given
        server.on(QStringLiteral("/broken/%1/%2/logo.png").arg(kUser, kPassword),
                  test::FixtureReply::text("not an image"));
        QTcpServer closed;
        // With no port given, the system picks a free one.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 refusedPort = closed.serverPort();
        // Once closed, nothing listens on that port and a connection is refused. The port is read
        // before this, as serverPort() gives 0 when the server is not listening.
        closed.close();

        // Filling both places in one arg() call keeps the percent escapes in the values from being
        // read as place markers.
        const QString query = QStringLiteral("?username=%1&password=%2")
                                  .arg(formEncode(kUser), formEncode(kPassword));
        const QString base = server.url(QString()).toString(QUrl::RemovePath | QUrl::RemoveQuery);
        const QString missing =
            base + QStringLiteral("/images/%1/%2/logo.png").arg(kUser, kPassword) + query;
        const QString broken =
            base + QStringLiteral("/broken/%1/%2/logo.png").arg(kUser, kPassword);
        // %1 and %2 occur twice, as the URL's login and as path segments; the query adds the
        // form-encoded pair, so one address carries the secrets in three places.
        const QString refused = QStringLiteral("http://%1:%2@127.0.0.1:%3/live/%1/%2/logo.png")
                                    .arg(kUser, kPassword)
                                    .arg(refusedPort) +
                                query;

        test::TempDir dir;
        // Locals are destroyed in reverse order: the engine, which owns the provider, goes before
        // the cache, and the cache before its folder.
        platform::ImageCache cache(dir.file(QStringLiteral("cache")));
        QQmlEngine engine;
        engine.addImageProvider(QStringLiteral("poster"), cache.createProvider());
        QQmlComponent component(&engine);
        // Three through the cache, one that QML fetches itself (Qt's own text).
        component.setData(
            "import QtQuick\n"
            "Item {\n"
            "  property var addresses: []\n"
            "  property string direct\n"
            "  width: 400; height: 100\n"
            "  Row {\n"
            "    Repeater {\n"
            "      model: addresses\n"
            "      Image { objectName: 'image'; width: 90; height: 90;"
            " asynchronous: true; source: 'image://poster/' + modelData }\n"
            "    }\n"
            "    Image { objectName: 'image'; width: 90; height: 90; source: direct }\n"
            "  }\n"
            "}\n",
            QUrl(QStringLiteral("qrc:/ImageLog.qml")));
        // The pointer owns the root, because setParentItem below sets the visual parent and not
        // the QObject owner. A failed creation gives null, and the check below then prints the
        // component's errors.
        std::unique_ptr<QQuickItem> root(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{QStringLiteral("addresses"), QStringList{missing, broken, refused}},
                 {QStringLiteral("direct"), missing}})));
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(400, 100);
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QList<QQuickItem*> images;
        QList<QQuickItem*> items{root.get()};
        // Walks the visual tree breadth first: the front item is taken and its children join the
        // end. The Row holds the Repeater's three images and the direct one, which makes the four
        // expected below.
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            items += item->childItems();
            if (item->objectName() == u"image")
                images.append(item);
        }
        QCOMPARE(images.size(), 4);
        // The status is read as a property because Qt's image item has no public C++ class.
        const auto allFailed = [&images] {
            for (QQuickItem* image : images)
                if (image->property("status").toInt() != 3) // Image.Error
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allFailed(), 20000);
        // One warning per failed image, and one line of ours that forgot the redaction.
        QTRY_VERIFY_WITH_TIMEOUT(lines.filter(QStringLiteral("Image")).size() >= 4, 10000);
        qWarning().noquote() << "stray line:" << missing << refused;

        const QString all = lines.join(u'\n');
        // These two checks come first to prove that messages were captured and kept their useful
        // part. With an empty output the checks for absent secrets would pass for nothing.
        QVERIFY2(all.contains(QStringLiteral("HTTP 404")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("stray line: http://127.0.0.1:")), qPrintable(all));
        for (const QString& secret : {kUser, kPassword})
            for (const QString& form : encodings(secret))
                QVERIFY2(!all.contains(form), qPrintable(form + QStringLiteral(" in:\n") + all));
        // Each address ends in this file name, so its absence shows that the whole path was cut
        // and not just the secrets inside it.
        QVERIFY2(!all.contains(QStringLiteral("logo.png")), qPrintable(all));
        // The list dies with this function while the handler stays installed, so later messages
        // must not be appended to it.
        printed = nullptr;
    }

    // Network URLs are expected to shrink to scheme, host and port, and text around them to stay
    // as it was.
    void redactsUrlsAndSecretsInText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Qt's transfer error")
            << "Error transferring http://h.example:8080/images/u/p/logo.png?username=u&password=p"
               " - server replied: Not Found"
            << "Error transferring http://h.example:8080 - server replied: Not Found";
        // Here "poster" is the host and the nested address is its path, so the inner login goes
        // with the path.
        QTest::newRow("provider address") << "QML Image: image://poster/http://u:p@h.example/a?b=c"
                                          << "QML Image: image://poster";
        QTest::newRow("two in a line") << "a https://x.example/p b rtmp://y.example:1935/live/k"
                                       << "a https://x.example b rtmp://y.example:1935";
        QTest::newRow("local file kept") << "file:///src/Main.qml:12:5: Unable to assign"
                                         << "file:///src/Main.qml:12:5: Unable to assign";
        // A value ends at the ampersand or the space: pw is replaced, x=1 after it stays.
        QTest::newRow("pairs without a URL") << "query username=ana&password=pw&x=1 token_id=9"
                                             << "query username=***&password=***&x=1 token_id=***";
        QTest::newRow("header value") << "sent Authorization: Basic YW5hOnB3"
                                      << "sent Authorization: ***";
        QTest::newRow("plain text") << "no address here: 3 of 4"
                                    << "no address here: 3 of 4";
    }
    void redactsUrlsAndSecretsInText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(redactMessageText(text), expected);
    }
};

// The window needs a GUI application object, which this macro creates.
QTEST_MAIN(ImageLogWindowTest)
#include "tst_image_log_window.moc"
