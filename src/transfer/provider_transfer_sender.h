#pragma once
// The sending side: seals a saved provider for a receiver's offer and posts it.
#include "catalog/core/provider_config.h"
#include "transfer/pairing_offer.h"

#include <QCoroTask>
#include <QString>

namespace vindrel::transfer {

struct SenderOptions {
    // The whole exchange, from connecting to the answer.
    static constexpr int kSendTimeoutMs = 8000;
    int timeoutMs = kSendTimeoutMs;
    // When set, the request goes to this host instead of the offer's: tests
    // route a LAN address to loopback.
    QString connectHost;
};

class ProviderTransferSender {
  public:
    // Completes when the receiver accepted the provider (202). Fails with
    // TransferNetworkError for any other answer or none, and with
    // TimeoutError when the exchange takes longer than the time limit.
    static QCoro::Task<void> send(PairingOffer offer, catalog::SavedProvider provider,
                                  SenderOptions options = {});
};

} // namespace vindrel::transfer
