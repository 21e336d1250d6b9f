#pragma once
// Which of this device's addresses a receiver shows in its pairing code.
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace vindrel::transfer {

struct NetworkInterfaceEntry {
    QString name;
    QStringList addresses;
};

class TransferNetwork {
  public:
    // Names of virtual adapters (hypervisors, containers, tunnels, VPNs),
    // matched anywhere in the name, without regard to case.
    static const QRegularExpression& virtualInterfacePattern();

    // The first private IPv4 address of a real interface: a 192.168. one if
    // any, else a 10. one, else the first; the empty text when none.
    static QString pickLocalIpv4Address(const QList<NetworkInterfaceEntry>& interfaces);

    // Four decimal parts from 0 to 255 in 10/8, 172.16/12 or 192.168/16.
    static bool isPrivateIpv4(const QString& text);

    // The interfaces of this device that are up and running, loopback left out,
    // with their IPv4 addresses.
    static QList<NetworkInterfaceEntry> listInterfaces();
};

} // namespace vindrel::transfer
