#pragma once
// The receive screen's logic: one receiver session after another (a new one
// when the code expires, or on "Reintentar"), the pairing link to show, the
// provider received, and the page's result.
#include "catalog/core/provider_config.h"
#include "shell/kit/page_route.h"
#include "transfer/provider_transfer_receiver.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace vindrel::transfer {

class ProviderReceiveScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vindrel::shell::PageHandle* page READ page WRITE setPage NOTIFY pageChanged)
    // "received", "failed", "starting", or the pairing link itself, so that a
    // renewed code counts as new content.
    Q_PROPERTY(QString contentKey READ contentKey NOTIFY changed)
    Q_PROPERTY(QString pairingLink READ pairingLink NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool hasReceived READ hasReceived NOTIFY changed)
    Q_PROPERTY(QString receivedName READ receivedName NOTIFY changed)
    // "Xtream Codes" or the translated "Lista M3U".
    Q_PROPERTY(QString receivedKind READ receivedKind NOTIFY changed)

  public:
    explicit ProviderReceiveScreenModel(QObject* parent = nullptr);
    ~ProviderReceiveScreenModel() override;

    // The options every new receiver gets; tests narrow the server to loopback
    // and shorten the code's lifetime.
    static void setReceiverOptions(const ReceiverOptions& options);

    shell::PageHandle* page() const { return page_; }
    void setPage(shell::PageHandle* page);

    QString contentKey() const;
    QString pairingLink() const { return pairingLink_.value_or(QString()); }
    bool failed() const { return failed_; }
    bool hasReceived() const { return received_.has_value(); }
    QString receivedName() const { return received_ ? received_->name : QString(); }
    QString receivedKind() const;
    ProviderTransferReceiver* currentReceiver() const { return current_.get(); }

    // Starts the first session; the page calls it once it is shown.
    Q_INVOKABLE void start();
    Q_INVOKABLE void retry();
    // "Guardar proveedor": closes the page with the received provider.
    Q_INVOKABLE void save();
    // "Cancelar" and back: closes the page without a result.
    Q_INVOKABLE void cancel();

  signals:
    void changed();
    void pageChanged();
    // After the received panel is shown: the save button takes the focus.
    void saveFocusRequested();

  private:
    void startSession();
    QCoro::Task<void> runSession(ProviderTransferReceiver* receiver);
    bool isCurrent(ProviderTransferReceiver* receiver) const;
    static void retire(std::unique_ptr<ProviderTransferReceiver> receiver);

    QPointer<shell::PageHandle> page_;
    std::unique_ptr<ProviderTransferReceiver> current_;
    std::optional<QString> pairingLink_;
    std::optional<catalog::SavedProvider> received_;
    bool failed_ = false;
    bool started_ = false;
    bool disposed_ = false;
};

} // namespace vindrel::transfer
