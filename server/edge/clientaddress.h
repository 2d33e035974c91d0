#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// Which address a request counts against for the limits kept per client. Behind a reverse proxy
// every peer is the proxy, so one client's wrong guesses would lock out everybody: from a proxy
// the server was told to trust, the client is the address that proxy saw, the last one of
// X-Forwarded-For that is not a trusted proxy itself. From any other peer the header is the
// sender's own claim and is ignored.
class TrustedProxies {
public:
    // "ADDRESS" or "ADDRESS/PREFIX"; false when it is neither.
    bool add(const QString& text);
    bool isEmpty() const { return m_subnets.isEmpty(); }
    bool contains(const QHostAddress& address) const;

    QString clientOf(const QHostAddress& peer, const QByteArray& forwardedFor) const;

private:
    QList<QPair<QHostAddress, int>> m_subnets;
};
