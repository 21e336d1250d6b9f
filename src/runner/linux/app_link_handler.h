#pragma once
// The channel "vindrel/app_links" on Linux: the link the program was started
// with, handed to the application once, and the links given to the program
// later. The engine interface carries messages only from the application to
// the program, so a later link goes to the application as the answer to its
// "nextCall", which the program holds until it has a call to hand over.
#include "codec/channel_names.h"
#include "platform/codec.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vindrel::runner {

inline const QString kAppLinksChannel = QString::fromLatin1(codec::kAppLinksChannel);

// The first argument that is an https link, or none.
std::optional<QString> launchLinkFromArguments(const QStringList& arguments);

// The call "link" with the link as its argument, as "nextCall" answers it: a
// map {"method": "link", "argument": link}.
platform::CodecValue linkCallValue(const QString& link);

class AppLinkHandler {
  public:
    // Sends the one reply of a call; it may run later than serve.
    using Answer = std::function<void(const platform::MethodReply& reply)>;

    explicit AppLinkHandler(std::optional<QString> launchLink = std::nullopt)
        : launchLink_(std::move(launchLink)) {}
    ~AppLinkHandler();
    void setLaunchLink(std::optional<QString> link) { launchLink_ = std::move(link); }
    AppLinkHandler(const AppLinkHandler&) = delete;
    AppLinkHandler& operator=(const AppLinkHandler&) = delete;

    // "takeInitialLink": the launch link as text the first time, null after
    // that and when there was none. "nextCall": the next link call
    // (linkCallValue), at once when one is queued, else once a link is pushed;
    // a newer "nextCall" answers the one held before with null. Other
    // methods: not implemented. Every call gets exactly one answer.
    void serve(const platform::MethodCall& call, Answer answer);
    // A link handed to the program while it runs, for the application.
    void pushLink(const QString& link);
    // Answers a held "nextCall" with null (the application stops listening).
    void release();

  private:
    std::optional<QString> launchLink_;
    QStringList queued_;
    Answer waiting_;
};

} // namespace vindrel::runner
