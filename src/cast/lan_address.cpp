/*
 * Lists the device's IPv4 addresses and picks the first private one, by its text, as the address
 * for receivers.
 */
#include "cast/lan_address.h"

#include <QNetworkInterface>
#include <stdexcept>

namespace vindrel::cast {

bool isPrivateLanAddress(const QString& text) {
    if (text.startsWith(QLatin1String("10.")) || text.startsWith(QLatin1String("192.168.")))
        return true;
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4 || parts[0] != QLatin1String("172"))
        return false;
    bool ok = false;
    const int second = parts[1].toInt(&ok);
    return ok && second >= 16 && second <= 31;
}

QString chooseLanAddress(const QStringList& ipv4Addresses) {
    for (const QString& address : ipv4Addresses) {
        if (isPrivateLanAddress(address))
            return address;
    }
    throw std::runtime_error("No se encontró una red Wi-Fi desde la que enviar el contenido.");
}

QStringList interfaceIpv4Addresses() {
    QStringList addresses;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses << entry.ip().toString();
        }
    }
    return addresses;
}

} // namespace vindrel::cast
