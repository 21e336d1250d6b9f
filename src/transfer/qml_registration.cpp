/*
 * Links the transfer QML plugin in and hands the shell two page URLs and a link parser.
 */
#include "transfer/qml_registration.h"

#include "screens/qml_registration.h"
#include "transfer/pairing_offer.h"

#include <QtQml/qqmlextensionplugin.h>

// References the statically linked plugin so that the linker keeps it; the macro belongs outside
// the namespace.
Q_IMPORT_QML_PLUGIN(Vindrel_TransferPlugin)

namespace vindrel::transfer {

void registerTransferQml() {
    screens::registerScreensQml();
}

QUrl providerReceiveScreenSource() {
    return QUrl(QStringLiteral("qrc:/Vindrel/Transfer/ProviderReceiveScreen.qml"));
}

QUrl providerSendScreenSource() {
    return QUrl(QStringLiteral("qrc:/Vindrel/Transfer/ProviderSendScreen.qml"));
}

shell::TransferPages transferPages() {
    shell::TransferPages pages;
    pages.receivePage = providerReceiveScreenSource();
    pages.sendPage = providerSendScreenSource();
    // The offer travels inside a QVariant; an exception from parse would pass through to the
    // caller.
    pages.parsePairingLink = [](const QString& link) {
        return QVariant::fromValue(PairingOffer::parse(link));
    };
    return pages;
}

} // namespace vindrel::transfer
