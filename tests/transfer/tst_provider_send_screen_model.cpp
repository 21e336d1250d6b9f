// The send screen's logic without a window: a failed send keeps the target
// view with the fixed text, an empty provider list, and the camera error
// where no camera can run.
#include "common/translation.h"
#include "support/fixture_server.h"
#include "support/model_tester.h"
#include "transfer/camera_qr_scanner.h"
#include "transfer/pairing_offer.h"
#include "transfer/provider_send_screen_model.h"

#include <QCameraDevice>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QTest>

using namespace vindrel;
using namespace vindrel::transfer;
using catalog::SavedProvider;

namespace {

SavedProvider provider() {
    return SavedProvider{
        QStringLiteral("abcdefgh"), QStringLiteral("Casa"),
        catalog::M3uConfig{QStringLiteral("Casa"), QStringLiteral("http://x/l.m3u"), std::nullopt}};
}

} // namespace

// The scanner factory and the sender options are set through static functions, so they outlast a
// single model and carry over from one test to the next. Each model gets its scanner from the
// factory that is installed when it is built.
class ProviderSendScreenModelTest : public QObject {
    Q_OBJECT
  private slots:
    // The expected texts below are Spanish, so the language has to be fixed before a model
    // produces one.
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        ProviderSendScreenModel::setScannerFactory(
            [] { return std::make_unique<PictureQrScanner>(); });
        // The offer in the next test names a LAN address that is not this machine's. With
        // connectHost the request goes to the loopback address instead, where the fixture server
        // listens.
        SenderOptions options;
        options.connectHost = QStringLiteral("127.0.0.1");
        ProviderSendScreenModel::setSenderOptions(options);
    }

    void failedSendKeepsTheTarget() {
        // A receiver that has already accepted a provider.
        test::FixtureServer finished;
        // Status 410 is a real answer, not a lost connection: the server is reached and the send
        // still has to end as a failure.
        finished.on(QStringLiteral("/source-transfer"), test::FixtureReply::json("", 410));
        QUrl endpoint(QStringLiteral("http://10.77.9.9/source-transfer"));
        endpoint.setPort(finished.port());
        ProviderSendScreenModel model;
        test::checkModel(model.tiles());
        model.setProvidersInput(QVariant::fromValue(QList<SavedProvider>{provider()}));
        // The sizes are those of a real offer: a session id of 32 characters and a secret of 32
        // bytes.
        model.setOfferInput(
            QVariant::fromValue(PairingOffer(endpoint, QString(32, u's'), QByteArray(32, 'k'))));
        QCOMPARE(model.view(), QStringLiteral("target"));
        QCOMPARE(model.tiles()->rowCount(), 1);

        model.sendProvider(0);
        // The flag is up as soon as the call returns, before the event loop has run. That makes
        // the second call below fall within the first send.
        QVERIFY(model.sending());
        // Tiles do nothing while sending.
        model.sendProvider(0);
        // The answer arrives through the event loop, which this macro keeps running while it
        // waits.
        QTRY_VERIFY(!model.sending());
        QCOMPARE(model.view(), QStringLiteral("target"));
        QCOMPARE(
            model.errorText(),
            QStringLiteral("No se pudo enviar. Comprueba que el otro dispositivo siga mostrando "
                           "el código y que ambos estén en la misma red."));
        // One request proves that the second tap was dropped; had it started a send of its own,
        // the count would be 2.
        QCOMPARE(finished.requestCount(QStringLiteral("/source-transfer")), 1);
    }

    // Without an offer the view stays on the scanner. Index 0 is already out of range for an empty
    // list, so the call must return without starting a send.
    void noSavedProviders() {
        ProviderSendScreenModel model;
        test::checkModel(model.tiles());
        model.setProvidersInput(QVariant::fromValue(QList<SavedProvider>{}));
        QCOMPARE(model.view(), QStringLiteral("scanner"));
        QCOMPARE(model.tiles()->rowCount(), 0);
        model.sendProvider(0);
        QVERIFY(!model.sending());
    }

    void cameraThatCannotRun() {
        ProviderSendScreenModel::setScannerFactory(
            [] { return std::make_unique<CameraQrScanner>(); });
        // Where a video input exists the camera could start and no error would appear, so the case
        // only makes sense without one.
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        ProviderSendScreenModel model;
        test::checkModel(model.tiles());
        model.attachCameraView(nullptr);
        // The error may come after attachCameraView has returned, so the comparison is repeated
        // until it holds or times out.
        QTRY_COMPARE(model.cameraErrorText(), QStringLiteral("No se pudo iniciar la cámara."));
        ProviderSendScreenModel::setScannerFactory(
            [] { return std::make_unique<PictureQrScanner>(); });
    }

    // A camera the platform refuses asks for the permission; any other
    // failure says the camera could not start.
    void refusedCamera_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        const QString ask =
            QStringLiteral("Permite el acceso a la cámara para escanear el código.");
        const QString failed = QStringLiteral("No se pudo iniciar la cámara.");
        QTest::newRow("permission denied")
            << "Could not open /dev/video0: Permission denied" << ask;
        QTest::newRow("not authorized") << "Camera access not authorized" << ask;
        QTest::newRow("busy") << "Device or resource busy" << failed;
        // A null description must still give a text to show, the general one.
        QTest::newRow("no text") << QString() << failed;
    }
    void refusedCamera() {
        QFETCH(QString, description);
        QFETCH(QString, shown);
        // The scanner reports through its interface what the camera said.
        class ReportingScanner : public PictureQrScanner {
          public:
            // Passes the text through cameraFailureState, so the test covers the sorting of camera
            // messages as well as the model's wording.
            void report(const QString& text) { setState(cameraFailureState(text)); }
        };
        // Points at the scanner inside the unique_ptr that the factory hands over. It owns nothing
        // and may be used only while the model keeps that scanner alive.
        ReportingScanner* scanner = nullptr;
        ProviderSendScreenModel::setScannerFactory([&scanner] {
            auto made = std::make_unique<ReportingScanner>();
            scanner = made.get();
            return made;
        });
        ProviderSendScreenModel model;
        test::checkModel(model.tiles());
        // Shows that building the model is enough to call the factory.
        QVERIFY(scanner);
        QCOMPARE(model.cameraErrorText(), QString());
        scanner->report(description);
        // Compared without waiting: the model must take over the scanner's new state within the
        // report call itself.
        QCOMPARE(model.cameraErrorText(), shown);
        // The factory installed above refers to a local variable of this function, so it must not
        // be left in place for a model built later.
        ProviderSendScreenModel::setScannerFactory(
            [] { return std::make_unique<PictureQrScanner>(); });
    }
};

QTEST_MAIN(ProviderSendScreenModelTest)
#include "tst_provider_send_screen_model.moc"
