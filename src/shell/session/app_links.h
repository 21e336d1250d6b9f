#pragma once
// Application links: pairing links that the system opens this application
// with, over the channel "vindrel/app_links". The launch link is asked for
// once; later ones are calls named "link" from the native side.
#include "codec/channel_names.h"
#include "platform/codec.h"
#include "platform/method_channel.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

namespace vindrel::shell {

inline const QString kAppLinksChannel = QString::fromLatin1(codec::kAppLinksChannel);

using AppLinkHandler = std::function<void(const QString& link)>;

// What the shell needs of provider transfer; the transfer folder fills it in,
// so the shell does not depend on it.
struct TransferPages {
    // The provider manager's "receive" page; empty where transfer is not offered.
    QUrl receivePage;
    // The send page, opened with "providers" (a list of SavedProvider) and
    // "offer" (a value from parsePairingLink).
    QUrl sendPage;
    // The offer of a pairing link as an opaque value; fails with FormatError
    // for a text that is no valid pairing offer.
    std::function<QVariant(const QString& link)> parsePairingLink;
};

// The pairing page's "/" form turned into the "#" form; every other link unchanged.
QString normalizeAppLink(const QString& link);

// Serves one call from the native side: "link" with a text runs handler with
// the normalised link and answers null; anything else is not implemented.
platform::MethodReply handleAppLinkCall(const platform::MethodCall& call,
                                        const AppLinkHandler& handler);

// Serves the calls that the native side has for the application. The engine
// interface carries messages only towards the program, so the program hands
// each call over as the answer to "nextCall": a map {"method", "argument"},
// served with handleAppLinkCall; then "nextCall" is asked again. A native
// side that does not serve it, an error, a null or an unreadable answer ends
// the listening. Nothing waits on a coroutine: a reply that never comes (the
// engine going away) leaves nothing behind.
void listenForAppLinkCalls(platform::BinaryMessenger& messenger, AppLinkHandler handler);

// Asks for the launch link and runs handler with it when there is one. A
// native side without a handler, or one that answers with an error, gives no
// link; other failures are passed on.
QCoro::Task<void> takeInitialAppLink(platform::BinaryMessenger& messenger, AppLinkHandler handler);

} // namespace vindrel::shell
