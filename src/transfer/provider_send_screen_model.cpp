/*
 * Leads the send page from scanning to confirmation. An offer comes from setOfferInput() or from a
 * code passed to onCodeDetected(), and sendProvider() then launches sendFlow(), which ends in
 * sent_ or an error text. The visible view follows from sent_ and offer_ alone. busy_ shuts out
 * further codes once an offer is held, and sending_ blocks a second send and a rescan. The scanner
 * starts only when a camera view is attached and there is neither an offer nor a finished send.
 */
#include "transfer/provider_send_screen_model.h"

#include "common/detached_task.h"
#include "common/translation.h"
#include "transfer/camera_qr_scanner.h"
#include "transfer/transfer_errors.h"
#include "transfer/transfer_logging.h"

#include <QTimer>

namespace vindrel::transfer {

using catalog::SavedProvider;

namespace {

ProviderSendScreenModel::ScannerFactory& scannerFactory() {
    static ProviderSendScreenModel::ScannerFactory factory = [] {
        return std::make_unique<CameraQrScanner>();
    };
    return factory;
}

SenderOptions& senderOptions() {
    static SenderOptions options;
    return options;
}

QString sendFailedText() {
    return translate(QStringLiteral("No se pudo enviar. Comprueba que el otro dispositivo siga "
                                    "mostrando el código y que ambos estén en la misma red."));
}

} // namespace

// The factory must return a scanner, as it is used without a null check. A factory set later
// affects only models created after it. Scanner state changes are passed on as changed() because
// cameraErrorText() depends on them.
ProviderSendScreenModel::ProviderSendScreenModel(QObject* parent)
    : QObject(parent), scanner_(scannerFactory()()) {
    connect(scanner_.get(), &QrScanner::codesDetected, this,
            &ProviderSendScreenModel::onCodeDetected);
    connect(scanner_.get(), &QrScanner::stateChanged, this, &ProviderSendScreenModel::changed);
}

ProviderSendScreenModel::~ProviderSendScreenModel() {
    scanner_->stop();
}

void ProviderSendScreenModel::setScannerFactory(ScannerFactory factory) {
    scannerFactory() = std::move(factory);
}

void ProviderSendScreenModel::setSenderOptions(const SenderOptions& options) {
    senderOptions() = options;
}

void ProviderSendScreenModel::setPage(shell::PageHandle* page) {
    if (page_ == page)
        return;
    page_ = page;
    emit pageChanged();
}

void ProviderSendScreenModel::setProvidersInput(const QVariant& providers) {
    providersInput_ = providers;
    tiles_.setProviders(providers.value<QList<SavedProvider>>());
    emit inputsChanged();
    emit changed();
}

void ProviderSendScreenModel::setOfferInput(const QVariant& offer) {
    offerInput_ = offer;
    // The page's initial offer is its first current offer, taken once.
    if (!offerTaken_ && offer.canConvert<PairingOffer>() &&
        offer.metaType() == QMetaType::fromType<PairingOffer>()) {
        offerTaken_ = true;
        offer_ = offer.value<PairingOffer>();
        busy_ = true;
        scanner_->stop();
    }
    emit inputsChanged();
    emit changed();
}

// offer_ is still set after a successful send, so sent_ is tested first. Nothing clears sent_,
// which makes the confirmation this model's last view.
QString ProviderSendScreenModel::view() const {
    if (sent_)
        return QStringLiteral("sent");
    return offer_ ? QStringLiteral("target") : QStringLiteral("scanner");
}

QString ProviderSendScreenModel::cameraErrorText() const {
    switch (scanner_->state()) {
    case QrScanner::State::permissionDenied:
        return translate(QStringLiteral("Permite el acceso a la cámara para escanear el código."));
    case QrScanner::State::unavailable:
        return translate(QStringLiteral("No se pudo iniciar la cámara."));
    default:
        return QString();
    }
}

void ProviderSendScreenModel::attachCameraView(QObject* videoOutput) {
    scanner_->setVideoOutput(videoOutput);
    cameraViewAttached_ = true;
    // An offer given before the view is attached leads straight to the providers, and the camera
    // stays off.
    if (!offer_ && !sent_)
        scanner_->start();
}

void ProviderSendScreenModel::onCodeDetected(const QStringList& codes) {
    // Detections can keep arriving while a code is in view. After a good code busy_ stays true
    // until scanAgain(), so later ones are ignored.
    if (busy_)
        return;
    // Only the first code with text is tried: from "" and "abc" it takes "abc". That is no pairing
    // payload, so the error is shown, busy_ is released and the running scanner can report again.
    const auto code =
        std::find_if(codes.begin(), codes.end(), [](const QString& c) { return !c.isEmpty(); });
    if (code == codes.end())
        return;
    busy_ = true;
    try {
        offer_ = PairingOffer::parse(*code);
    } catch (const TransferFormatError& e) {
        errorText_ = e.text();
        busy_ = false;
        emit changed();
        return;
    }
    scanner_->stop();
    errorText_.reset();
    emit changed();
}

void ProviderSendScreenModel::sendProvider(int row) {
    // With three providers, rows 0 to 2 are accepted. sending_ is set before the coroutine starts,
    // so a second tap is dropped.
    if (!offer_ || sending_ || row < 0 || row >= tiles_.providers().size())
        return;
    sending_ = true;
    errorText_.reset();
    emit changed();
    startDetached(sendFlow(tiles_.providers().at(row)), lcTransfer(),
                  QStringLiteral("send screen: send a provider"));
}

// The provider is taken by value because the tile list may be replaced while the send is
// suspended. The model itself may be gone by then too, hence the check of self before any member
// is used.
QCoro::Task<void> ProviderSendScreenModel::sendFlow(SavedProvider provider) {
    QPointer<ProviderSendScreenModel> self(this);
    bool ok = false;
    try {
        co_await ProviderTransferSender::send(*offer_, std::move(provider), senderOptions());
        ok = true;
    } catch (...) {
        // The failure's own text is never shown.
        qCWarning(lcTransfer) << "send screen: the provider was not sent";
    }
    if (!self)
        co_return;
    // A failure keeps offer_, so the user can choose a provider again without another scan.
    if (ok)
        sent_ = true;
    else
        errorText_ = sendFailedText();
    sending_ = false;
    emit changed();
}

void ProviderSendScreenModel::scanAgain() {
    // Going on during a send would reset the offer that send was started with.
    if (sending_)
        return;
    busy_ = false;
    offer_.reset();
    errorText_.reset();
    emit changed();
    QPointer<ProviderSendScreenModel> self(this);
    // The start is put off so that the page can first return to the scanner view.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->restartScanner();
    });
}

void ProviderSendScreenModel::restartScanner() {
    // Checked again because an offer may have arrived between scanAgain() and this deferred call.
    if (cameraViewAttached_ && !offer_ && !sent_)
        scanner_->start();
}

void ProviderSendScreenModel::close() {
    if (page_)
        page_->close(QVariant());
}

} // namespace vindrel::transfer
