#pragma once
// The address on the local network that a receiver reaches this device at.
#include <QString>
#include <QStringList>

namespace vindrel::cast {

bool isPrivateLanAddress(const QString& text);

// The first private address of the list (the system's order); throws the
// "no Wi-Fi" failure when there is none.
QString chooseLanAddress(const QStringList& ipv4Addresses);

// The IPv4 addresses of the network interfaces that are up.
QStringList interfaceIpv4Addresses();

} // namespace vindrel::cast
