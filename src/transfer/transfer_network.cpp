/*
 * Reads the device's IPv4 addresses from Qt and picks the one most likely to be reachable on a
 * local network. Listing and picking are separate steps joined by a plain list of entries, so the
 * pick depends on nothing but its argument. No state is kept between calls apart from the compiled
 * name pattern.
 */
#include "transfer/transfer_network.h"

#include <QNetworkInterface>

namespace vindrel::transfer {

const QRegularExpression& TransferNetwork::virtualInterfacePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("vethernet|hyper-v|wsl|docker|virtualbox|vmware|vmnet|vboxnet|veth|br-|tun|"
                       "tap|utun|wireguard|vpn|zerotier|tailscale"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString TransferNetwork::pickLocalIpv4Address(const QList<NetworkInterfaceEntry>& interfaces) {
    QStringList collected;
    for (const NetworkInterfaceEntry& entry : interfaces) {
        if (virtualInterfacePattern().match(entry.name).hasMatch())
            continue;
        for (const QString& address : entry.addresses)
            if (isPrivateIpv4(address))
                collected << address;
    }
    for (const QString& address : collected)
        if (address.startsWith(QLatin1String("192.168.")))
            return address;
    for (const QString& address : collected)
        if (address.startsWith(QLatin1String("10.")))
            return address;
    // What is left here can be just 172.16 to 172.31 addresses, as the other two private ranges
    // have returned above.
    return collected.isEmpty() ? QString() : collected.first();
}

bool TransferNetwork::isPrivateIpv4(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        // Three digits at most keep toInt() far from overflow, and the digit check below refuses
        // the signs and blanks that toInt() would accept.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        values[i] = part.toInt();
        if (values[i] > 255)
            return false;
    }
    return values[0] == 10 || (values[0] == 172 && values[1] >= 16 && values[1] <= 31) ||
           (values[0] == 192 && values[1] == 168);
}

QList<NetworkInterfaceEntry> TransferNetwork::listInterfaces() {
    QList<NetworkInterfaceEntry> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // An interface that is down or not running cannot be reached, whatever
        // address it still holds.
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        NetworkInterfaceEntry entry;
        entry.name = iface.humanReadableName();
        for (const QNetworkAddressEntry& address : iface.addressEntries())
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol)
                entry.addresses << address.ip().toString();
        out << entry;
    }
    return out;
}

} // namespace vindrel::transfer
