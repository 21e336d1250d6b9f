#pragma once
// The channel "vindrel/app_links" on Linux: the link the program was started
// with, handed to the application once.
#include "codec/channel_names.h"
#include "platform/codec.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace vindrel::runner {

inline const QString kAppLinksChannel = QString::fromLatin1(codec::kAppLinksChannel);

// The first argument that is an https link, or none.
std::optional<QString> launchLinkFromArguments(const QStringList& arguments);

class AppLinkHandler {
  public:
    explicit AppLinkHandler(std::optional<QString> launchLink = std::nullopt)
        : launchLink_(std::move(launchLink)) {}

    // "takeInitialLink": the launch link as text the first time, null after
    // that and when there was none. Other methods: not implemented.
    platform::MethodReply handle(const platform::MethodCall& call);

  private:
    std::optional<QString> launchLink_;
};

} // namespace vindrel::runner
