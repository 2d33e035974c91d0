/*
 * Reduces a client's address to the text under which it is counted.
 */
#include "clientgroup.h"

QString clientGroup(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    // An IPv4 address mapped into IPv6 also lands here, sharing its plain form's group.
    if (v4)
        return QHostAddress(ipv4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString clientGroup(const QString& address) {
    const QHostAddress parsed(address);
    return parsed.isNull() ? address : clientGroup(parsed);
}
