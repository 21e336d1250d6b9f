#pragma once
// The sender kit where the platform has none: nothing is found and no session
// ever connects.
#include "cast/cast_sender_kit.h"

namespace vindrel::cast {

class UnavailableSenderKit final : public CastSenderKit {
    Q_OBJECT
  public:
    using CastSenderKit::CastSenderKit;
    void startDiscovery() override {}
    void stopDiscovery() override {}
    QCoro::Task<bool> startSession(CastDevice) override { co_return false; }
    std::optional<ConnectionState> currentConnection() const override { return std::nullopt; }
    QCoro::Task<void> load(LoadRequest) override { co_return; }
};

} // namespace vindrel::cast
