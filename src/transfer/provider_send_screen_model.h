#pragma once
// The send screen's logic: scanning the receiver's code, the saved providers
// to choose from once an offer was found, sending the chosen one, and the
// confirmation.
#include "shell/kit/page_route.h"
#include "transfer/pairing_offer.h"
#include "transfer/provider_tile_list.h"
#include "transfer/provider_transfer_sender.h"
#include "transfer/qr_scanner.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::transfer {

class ProviderSendScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vindrel::shell::PageHandle* page READ page WRITE setPage NOTIFY pageChanged)
    // Inputs of the page: the saved providers (a list of SavedProvider) and
    // an optional PairingOffer from an application link.
    Q_PROPERTY(QVariant providers READ providersInput WRITE setProvidersInput NOTIFY inputsChanged)
    Q_PROPERTY(QVariant offer READ offerInput WRITE setOfferInput NOTIFY inputsChanged)

    // "sent", "scanner" or "target".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(vindrel::transfer::ProviderTileList* tiles READ tiles CONSTANT)
    Q_PROPERTY(vindrel::transfer::QrScanner* scanner READ scanner CONSTANT)
    // The camera view's replacement text, or empty while the camera can run.
    Q_PROPERTY(QString cameraErrorText READ cameraErrorText NOTIFY changed)

  public:
    using ScannerFactory = std::function<std::unique_ptr<QrScanner>()>;

    explicit ProviderSendScreenModel(QObject* parent = nullptr);
    ~ProviderSendScreenModel() override;

    // How pages make their scanner (the camera by default) and send; tests
    // give pictures and a shorter time limit.
    static void setScannerFactory(ScannerFactory factory);
    static void setSenderOptions(const SenderOptions& options);

    shell::PageHandle* page() const { return page_; }
    void setPage(shell::PageHandle* page);
    QVariant providersInput() const { return providersInput_; }
    void setProvidersInput(const QVariant& providers);
    QVariant offerInput() const { return offerInput_; }
    void setOfferInput(const QVariant& offer);

    QString view() const;
    bool sending() const { return sending_; }
    bool busy() const { return busy_; }
    QString errorText() const { return errorText_.value_or(QString()); }
    ProviderTileList* tiles() { return &tiles_; }
    QrScanner* scanner() const { return scanner_.get(); }
    QString cameraErrorText() const;
    const std::optional<PairingOffer>& currentOffer() const { return offer_; }

    // The camera view of the page; the scanner starts once it is shown.
    Q_INVOKABLE void attachCameraView(QObject* videoOutput);
    Q_INVOKABLE void onCodeDetected(const QStringList& codes);
    Q_INVOKABLE void sendProvider(int row);
    Q_INVOKABLE void scanAgain();
    // "Listo" and back.
    Q_INVOKABLE void close();

  signals:
    void changed();
    void pageChanged();
    void inputsChanged();

  private:
    QCoro::Task<void> sendFlow(catalog::SavedProvider provider);
    void restartScanner();

    QPointer<shell::PageHandle> page_;
    QVariant providersInput_;
    QVariant offerInput_;
    bool offerTaken_ = false;
    ProviderTileList tiles_;
    std::unique_ptr<QrScanner> scanner_;
    bool cameraViewAttached_ = false;
    std::optional<PairingOffer> offer_;
    bool busy_ = false;
    bool sending_ = false;
    bool sent_ = false;
    std::optional<QString> errorText_;
};

} // namespace vindrel::transfer
