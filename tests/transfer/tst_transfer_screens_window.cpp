// The transfer screens in a real window at 1280 x 720, driven by the keyboard:
// receiving a provider from the provider manager (the QR code on screen
// decodes to the pairing link, the received provider is saved and becomes
// active), and sending one from a page opened by an application link or by
// scanning pictures of codes. Traffic goes to 127.0.0.1 only: the receivers
// listen on loopback and the sender is routed there. Screenshots go to
// build/screenshots/.
#include "catalog/service/saved_provider_store.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "platform/secure_store.h"
#include "screens/provider_manager_model.h"
#include "screens/qml_registration.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "shell/session/app_catalog_session.h"
#include "shell/session/app_links.h"
#include "support/app_root_window.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "transfer/pairing_offer.h"
#include "transfer/provider_receive_screen_model.h"
#include "transfer/provider_send_screen_model.h"
#include "transfer/provider_transfer_receiver.h"
#include "transfer/provider_transfer_sender.h"
#include "transfer/qml_registration.h"
#include "transfer/qr_code.h"
#include "transfer/qr_decoder.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using namespace vindrel::transfer;
using catalog::SavedProvider;

namespace {

// The root services and stored() both use this profile, so the tests read the same saved list that
// the screens write to.
const QString kProfile = QStringLiteral("default");

// Opacity is kept per item: a child inside a page that is still fading in reports 1 itself, so the
// whole parent chain is walked. A null item counts as not settled, which lets waitShown() poll for
// a name before its page exists.
bool settled(QQuickItem* item) {
    if (!item)
        return false;
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->opacity() < 1 || !p->isVisible())
            return false;
    return true;
}

// Receivers advertise a LAN address and listen on loopback.
ReceiverOptions loopbackReceivers(bool network = true) {
    ReceiverOptions options;
    options.bindHost = QStringLiteral("127.0.0.1");
    // The flag is captured by value because the function outlives this call inside the returned
    // options. With false the list is empty, and the receive screen then has no address to
    // advertise.
    options.listInterfaces = [network] {
        if (!network)
            return QList<NetworkInterfaceEntry>{};
        // This address only goes into the pairing link. The server itself binds to bindHost, so a
        // sender that followed the link literally would not reach it.
        return QList<NetworkInterfaceEntry>{
            {QStringLiteral("eth0"), {QStringLiteral("10.77.9.9")}}};
    };
    return options;
}

// Overrides the host named in the pairing link. Every send to a loopback receiver needs these
// options, both in direct sends and in the send screen.
SenderOptions loopbackSender() {
    SenderOptions options;
    options.connectHost = QStringLiteral("127.0.0.1");
    return options;
}

} // namespace

// The slots run in declaration order and share one window, one root state and one store. The first
// test saves "Recibido"; the later ones rely on it being the only stored provider and send it on
// as stored().first(). Each test ends with navigator depth 0, where the next one starts, so a new
// test must close its pages and leave the stored list as it found it, or be placed with that in
// mind.
class TransferScreensWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::FixtureProvider> provider_;
    // Set once the fixture provider runs; m3u() builds its playlist addresses from it.
    QString base_;
    test::TempDir dir_;
    // Held in memory and shared with the root services, so nothing outlives the run and stored()
    // sees what the application wrote.
    std::shared_ptr<platform::MemorySecureStore> store_ =
        std::make_shared<platform::MemorySecureStore>();
    test::WindowFixture window_;
    AppRootState* root_ = nullptr;
    // Points at the scanner most recently made by the factory. The send screen receives the
    // ownership, so use this only while that screen is open.
    PictureQrScanner* scanner_ = nullptr;
    QQuickItem* rootItem_ = nullptr;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    void waitShown(const QString& name) { QTRY_VERIFY_WITH_TIMEOUT(settled(item(name)), 60000); }
    QString focusName() { return window_.focusName(); }
    void key(Qt::Key k) { window_.key(k); }
    // Opens a new store over the shared secure storage for each call, so the result is what was
    // really written and not a list the application holds in memory.
    QList<SavedProvider> stored() {
        catalog::SavedProviderStore store(*store_);
        return waitForTask(store.loadAll(kProfile));
    }
    // A missing item gives an empty text instead of a crash, so this can be polled while a page is
    // still loading.
    QString textOf(const QString& name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // Finds the model as a QObject descendant of the page item. The result is null when the page
    // is absent, and it must not be used after the page has closed.
    template <class T> T* model(const QString& screen) {
        QQuickItem* page = item(screen);
        return page ? page->findChild<T*>() : nullptr;
    }
    // Once entrances and focus frames have come to rest.
    void screenshot(const QString& name) { QVERIFY(window_.shot(name)); }
    SavedProvider m3u(const QString& id, const QString& name) {
        return SavedProvider{
            id, name, catalog::M3uConfig{name, base_ + "/playlist.m3u?entries=20", std::nullopt}};
    }

  private slots:
    void initTestCase() {
        // The tests compare Spanish texts such as "Lista M3U", so the language is fixed before the
        // first screen loads.
        appLanguageNotifier().setValue(AppLanguage::es);
        provider_ = std::make_unique<fixture::FixtureProvider>();
        provider_->addRoutes(fixture::addAllRoutes);
        provider_->start();
        base_ = QString::fromStdString(provider_->baseUrl());

        ProviderSendScreenModel::setSenderOptions(loopbackSender());
        // Runs each time a send screen needs a scanner. The raw pointer is taken before the
        // unique_ptr leaves, giving the tests a handle for feeding pictures in place of a camera.
        ProviderSendScreenModel::setScannerFactory([this] {
            auto scanner = std::make_unique<PictureQrScanner>();
            scanner_ = scanner.get();
            return scanner;
        });
        registerTransferQml();

        AppRootServices services = test::catalogRootServices(store_, dir_.path(), kProfile);
        // Must be filled in before the services are moved into the root state on the next line.
        services.transfer = transferPages();
        root_ = new AppRootState(std::move(services), &window_.engine());
        QVERIFY2(window_.showAppRoot(root_, QSize(1280, 720)), qPrintable(window_.error()));
        rootItem_ = window_.root();
        root_->start();
    }

    // The root item belongs to the window, so the pointer is cleared before the window goes.
    void cleanupTestCase() {
        rootItem_ = nullptr;
        window_.reset();
    }

    void receiveFromTheProviderManager() {
        QTRY_COMPARE_WITH_TIMEOUT(root_->topScreen(), AppRootState::TopScreen::Home, 20000);
        QTRY_COMPARE(focusName(), QStringLiteral("addProviderButton"));
        key(Qt::Key_Return);
        waitShown("providerManagerScreen");
        QTRY_COMPARE(focusName(), QStringLiteral("addManuallyButton"));
        key(Qt::Key_Right);
        QCOMPARE(focusName(), QStringLiteral("receiveButton"));

        // Without a network the failed panel comes, with "Reintentar" focused.
        ProviderReceiveScreenModel::setReceiverOptions(loopbackReceivers(false));
        key(Qt::Key_Return);
        waitShown("receiveFailedPanel");
        QTRY_COMPARE(focusName(), QStringLiteral("retryButton"));
        // Swapped while the failed panel is showing: the retry starts a receiver with these
        // options and so finds an interface.
        ProviderReceiveScreenModel::setReceiverOptions(loopbackReceivers(true));
        key(Qt::Key_Return);
        waitShown("pairingQrCode");
        QVERIFY(item("pairingSideBySide"));

        // The code on screen reads back as the pairing link.
        auto* receive = model<ProviderReceiveScreenModel>("providerReceiveScreen");
        QVERIFY(receive);
        const QString link = receive->pairingLink();
        QVERIFY(link.startsWith(pairingPageAddress() + u'#'));
        QCOMPARE(item("pairingQrCode")->property("text").toString(), link);
        screenshot("receive_screen.png");
        // Decodes the pixels of the grabbed window, which also proves size, contrast and margins
        // on screen, where the check above only compares the property. It retries because a grab
        // can come before the code is fully drawn.
        QTRY_VERIFY(decodeQrCodes(window_->grabWindow()).contains(link));
        // Narrower than 760: the code above the texts, scrolling.
        rootItem_->setWidth(700);
        QTRY_VERIFY(item("pairingStacked"));
        QVERIFY(!item("pairingSideBySide"));
        // The window's width decides: at 790 the panel inside the margins is
        // narrower than 760, and the columns still stand side by side.
        rootItem_->setWidth(790);
        QTRY_VERIFY(item("pairingSideBySide"));
        QVERIFY(!item("pairingStacked"));
        // The boundary itself: 760 still gives two columns, 759 is the first width that stacks
        // them.
        rootItem_->setWidth(760);
        QTRY_VERIFY(item("pairingSideBySide"));
        rootItem_->setWidth(759);
        QTRY_VERIFY(item("pairingStacked"));
        // Later steps and tests share this window and expect the wide layout.
        rootItem_->setWidth(1280);
        QTRY_VERIFY(item("pairingSideBySide"));

        // Another device sends a provider: the received panel, "Guardar proveedor" focused.
        const SavedProvider sent = m3u(QStringLiteral("received_01"), QStringLiteral("Recibido"));
        test::runTask(
            ProviderTransferSender::send(PairingOffer::parse(link), sent, loopbackSender()));
        waitShown("receivedProviderPanel");
        QTRY_COMPARE(focusName(), QStringLiteral("saveReceivedButton"));
        QCOMPARE(textOf("receivedProviderName"), QStringLiteral("Recibido"));
        QCOMPARE(textOf("receivedProviderKind"), QStringLiteral("Lista M3U"));
        key(Qt::Key_Return);

        // Saved through the root state, and active.
        QTRY_COMPARE_WITH_TIMEOUT(root_->navigator()->depth(), 0, 20000);
        // Compares the whole provider, id included: the receiving side keeps the sender's id,
        // which the active provider check below and the duplicate check in the next test depend
        // on.
        QCOMPARE(stored(), QList<SavedProvider>{sent});
        QTRY_VERIFY(root_->session()->activeProvider() &&
                    root_->session()->activeProvider()->id == sent.id);
    }

    void codeRenewsSilentlyAndCancelSavesNothing() {
        ReceiverOptions shortLived = loopbackReceivers(true);
        // Short enough for the code to expire and be renewed while the test watches.
        shortLived.lifetimeMs = 300;
        ProviderReceiveScreenModel::setReceiverOptions(shortLived);
        QVERIFY(QMetaObject::invokeMethod(root_->session(), "requestProviderManager"));
        waitShown("providerManagerScreen");
        QTRY_COMPARE(focusName(), QStringLiteral("addManuallyButton"));
        key(Qt::Key_Right);
        key(Qt::Key_Return);
        waitShown("pairingQrCode");
        auto* receive = model<ProviderReceiveScreenModel>("providerReceiveScreen");
        QStringList keys;
        // Connected only once the first code is visible, so the initial start is not recorded.
        // From here each change adds its content key, and a "starting" or "failed" that showed
        // only briefly during renewal would still be caught.
        connect(receive, &ProviderReceiveScreenModel::changed, this,
                [&keys, receive] { keys << receive->contentKey(); });
        const QString first = receive->pairingLink();
        QTRY_VERIFY_WITH_TIMEOUT(receive->pairingLink() != first, 5000);
        // No progress indicator or message between the two codes.
        QVERIFY(!keys.contains(QStringLiteral("starting")));
        QVERIFY(!keys.contains(QStringLiteral("failed")));
        // The old code's server no longer answers.
        QVERIFY_THROWS_EXCEPTION(std::exception, test::runTask(ProviderTransferSender::send(
                                                     PairingOffer::parse(first),
                                                     m3u("late_0001", "Tarde"), loopbackSender())));

        // The code on screen may still be a short-lived one, renewed while the
        // provider is on its way: send to the first code made with the normal lifetime.
        const ReceiverOptions normal = loopbackReceivers(true);
        // A receiver that already runs keeps its 300 ms; the new options take effect with the next
        // renewal.
        ProviderReceiveScreenModel::setReceiverOptions(normal);
        // True once the receiver has the normal lifetime and the link on screen carries that
        // receiver's session id. The id comparison rules out the moment when the receiver is new
        // but the link still belongs to the old one. The null, session id and empty link tests
        // come first because the later parts dereference or parse those values.
        const auto normalCodeShown = [receive, &normal] {
            const ProviderTransferReceiver* session = receive->currentReceiver();
            return session && session->lifetimeMs() == normal.lifetimeMs && session->sessionId() &&
                   !receive->pairingLink().isEmpty() &&
                   PairingOffer::parse(receive->pairingLink()).sessionId() == *session->sessionId();
        };
        QTRY_VERIFY_WITH_TIMEOUT(normalCodeShown(), 10000);
        const QString current = receive->pairingLink();
        test::runTask(ProviderTransferSender::send(PairingOffer::parse(current),
                                                   m3u("other_0001", "Otro"), loopbackSender()));
        waitShown("receivedProviderPanel");
        QTRY_COMPARE(focusName(), QStringLiteral("saveReceivedButton"));
        key(Qt::Key_Left);
        QCOMPARE(focusName(), QStringLiteral("cancelReceivedButton"));
        key(Qt::Key_Return);
        waitShown("providerManagerScreen");
        // Still only "Recibido" from the first test: cancelling dropped "Otro".
        QCOMPARE(stored().size(), 1);

        // The same provider received again: the manager tells it is already saved.
        QTRY_COMPARE(focusName(), QStringLiteral("receiveButton"));
        key(Qt::Key_Return);
        waitShown("pairingQrCode");
        const QString again =
            model<ProviderReceiveScreenModel>("providerReceiveScreen")->pairingLink();
        // Sends the stored provider back unchanged, with the same id, which is what makes it a
        // duplicate.
        test::runTask(ProviderTransferSender::send(PairingOffer::parse(again), stored().first(),
                                                   loopbackSender()));
        waitShown("receivedProviderPanel");
        QTRY_COMPARE(focusName(), QStringLiteral("saveReceivedButton"));
        key(Qt::Key_Return);
        waitShown("managerMessage");
        auto* manager = model<screens::ProviderManagerModel>("providerManagerScreen");
        QCOMPARE(manager->message(),
                 std::optional<QString>(QStringLiteral("Este proveedor ya está guardado.")));
        QCOMPARE(stored().size(), 1);

        // Leaving with the back key while the code shows stops its server.
        QTRY_COMPARE(focusName(), QStringLiteral("receiveButton"));
        key(Qt::Key_Return);
        waitShown("pairingQrCode");
        // Copied before Escape, since the model goes away with its page.
        const QString shown =
            model<ProviderReceiveScreenModel>("providerReceiveScreen")->pairingLink();
        key(Qt::Key_Escape);
        waitShown("providerManagerScreen");
        QVERIFY_THROWS_EXCEPTION(std::exception, test::runTask(ProviderTransferSender::send(
                                                     PairingOffer::parse(shown),
                                                     m3u("gone_0001", "Tarde"), loopbackSender())));
        key(Qt::Key_Escape);
        QTRY_COMPARE(root_->navigator()->depth(), 0);
    }

    void sendFromAnApplicationLink() {
        ProviderTransferReceiver receiver(loopbackReceivers(true));
        const QString link = test::runTask(receiver.start());
        // The form some platforms deliver: "/" in place of "#".
        QString slashForm = link;
        // For example, ".../emparejar#abc" becomes ".../emparejar/abc". normalizeAppLink() has to
        // bring it back to a form that handleLink() accepts.
        slashForm.replace(QStringLiteral("/emparejar#"), QStringLiteral("/emparejar/"));
        root_->handleLink(normalizeAppLink(slashForm));
        waitShown("sendTargetView");
        QTRY_COMPARE(focusName(), QStringLiteral("providerTile0"));
        // The search starts at the tile because the name item is looked up by a name that is not
        // numbered per tile.
        QCOMPARE(test::findVisibleItem(item("providerTile0"), "providerTileName")
                     ->property("text")
                     .toString(),
                 QStringLiteral("Recibido"));
        QCOMPARE(root_->navigator()->depth(), 1);
        screenshot("send_screen.png");

        key(Qt::Key_Return);
        waitShown("sendSentView");
        QTRY_COMPARE(focusName(), QStringLiteral("doneButton"));
        // The local receiver plays the other device: what it got must equal the stored provider in
        // full.
        QCOMPARE(test::runTask(receiver.result()), stored().first());
        key(Qt::Key_Return);
        QTRY_COMPARE(root_->navigator()->depth(), 0);
        // The link has been used up, so it cannot open the send page again.
        QVERIFY(!root_->hasPendingTransfer());
    }

    void sendByScanningCodes() {
        ProviderTransferReceiver receiver(loopbackReceivers(true));
        const QString link = test::runTask(receiver.start());
        // The page is pushed directly here, without a link, so the test hands it the provider list
        // itself.
        QVariantMap props;
        props.insert(QStringLiteral("providers"), QVariant::fromValue(stored()));
        root_->navigator()->push(providerSendScreenSource(), props);
        waitShown("sendScannerView");
        auto* send = model<ProviderSendScreenModel>("providerSendScreen");
        // A non-null scanner shows that the factory was called; the steps below feed it pictures.
        QVERIFY(send && scanner_);
        QTRY_COMPARE(scanner_->state(), QrScanner::State::running);

        // Another application's code: its text under the camera, scanning goes on.
        scanner_->offerPicture(qrImage(QStringLiteral("https://example.org/app"), 400));
        QTRY_COMPARE(textOf("scanErrorText"), QStringLiteral("Este QR no es de Vindrel Player."));
        QCOMPARE(scanner_->state(), QrScanner::State::running);

        // The receiver's code: the target view; the scanner stops.
        scanner_->offerPicture(qrImage(link, 400));
        waitShown("sendTargetView");
        QCOMPARE(scanner_->state(), QrScanner::State::idle);
        // Matching session ids prove that the offer came from this receiver's code and that
        // nothing was left over from the foreign one.
        QCOMPARE(send->currentOffer()->sessionId(), receiver.sessionId().value());
        // A second detection of the same code changes nothing.
        send->onCodeDetected({link});
        QCOMPARE(send->view(), QStringLiteral("target"));

        // "Escanear otro código" goes back to scanning.
        QTRY_COMPARE(focusName(), QStringLiteral("providerTile0"));
        key(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("scanAgainButton"));
        key(Qt::Key_Return);
        waitShown("sendScannerView");
        QTRY_COMPARE(scanner_->state(), QrScanner::State::running);
        // The old offer is dropped on return to scanning, so a provider cannot be sent to the
        // earlier receiver by mistake.
        QVERIFY(!send->currentOffer());
        key(Qt::Key_Escape);
        QTRY_COMPARE(root_->navigator()->depth(), 0);
    }
};

// Creates the application object the window needs, then runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TransferScreensWindowTest)
#include "tst_transfer_screens_window.moc"
