// The send screen's logic without a window: a failed send keeps the target
// view with the fixed text, an empty provider list, and the camera error
// where no camera can run.
#include "common/translation.h"
#include "support/fixture_server.h"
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

class ProviderSendScreenModelTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        ProviderSendScreenModel::setScannerFactory(
            [] { return std::make_unique<PictureQrScanner>(); });
        SenderOptions options;
        options.connectHost = QStringLiteral("127.0.0.1");
        ProviderSendScreenModel::setSenderOptions(options);
    }

    void failedSendKeepsTheTarget() {
        // A receiver that has already accepted a provider.
        test::FixtureServer finished;
        finished.on(QStringLiteral("/source-transfer"), test::FixtureReply::json("", 410));
        QUrl endpoint(QStringLiteral("http://10.77.9.9/source-transfer"));
        endpoint.setPort(finished.port());
        ProviderSendScreenModel model;
        model.setProvidersInput(QVariant::fromValue(QList<SavedProvider>{provider()}));
        model.setOfferInput(
            QVariant::fromValue(PairingOffer(endpoint, QString(32, u's'), QByteArray(32, 'k'))));
        QCOMPARE(model.view(), QStringLiteral("target"));
        QCOMPARE(model.tiles()->rowCount(), 1);

        model.sendProvider(0);
        QVERIFY(model.sending());
        // Tiles do nothing while sending.
        model.sendProvider(0);
        QTRY_VERIFY(!model.sending());
        QCOMPARE(model.view(), QStringLiteral("target"));
        QCOMPARE(
            model.errorText(),
            QStringLiteral("No se pudo enviar. Comprueba que el otro dispositivo siga mostrando "
                           "el código y que ambos estén en la misma red."));
        QCOMPARE(finished.requestCount(QStringLiteral("/source-transfer")), 1);
    }

    void noSavedProviders() {
        ProviderSendScreenModel model;
        model.setProvidersInput(QVariant::fromValue(QList<SavedProvider>{}));
        QCOMPARE(model.view(), QStringLiteral("scanner"));
        QCOMPARE(model.tiles()->rowCount(), 0);
        model.sendProvider(0);
        QVERIFY(!model.sending());
    }

    void cameraThatCannotRun() {
        ProviderSendScreenModel::setScannerFactory(
            [] { return std::make_unique<CameraQrScanner>(); });
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        ProviderSendScreenModel model;
        model.attachCameraView(nullptr);
        QTRY_COMPARE(model.cameraErrorText(), QStringLiteral("No se pudo iniciar la cámara."));
        ProviderSendScreenModel::setScannerFactory(
            [] { return std::make_unique<PictureQrScanner>(); });
    }
};

QTEST_MAIN(ProviderSendScreenModelTest)
#include "tst_provider_send_screen_model.moc"
