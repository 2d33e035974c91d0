#pragma once

#include <QHostAddress>
#include <QString>

// The unit the limits kept per client count: an IPv4 address, or the /64 an IPv6 address belongs
// to, since one subscriber is usually handed a whole /64 and could otherwise take a fresh address
// for every try.
QString clientGroup(const QHostAddress& address);
// The same for an address in text; text that is no address stands for itself.
QString clientGroup(const QString& address);
