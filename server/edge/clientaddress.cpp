#include "clientaddress.h"

namespace {

// An IPv4 peer on a dual-stack socket arrives as ::ffff:a.b.c.d; one spelling for both.
QHostAddress plain(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

// One hop of X-Forwarded-For: a bare address, or one in brackets or with a port as some proxies
// write it.
QHostAddress hop(QByteArray text) {
    text = text.trimmed();
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        text = close > 0 ? text.mid(1, close - 1) : QByteArray();
    } else if (text.count(':') == 1) {
        text = text.left(text.indexOf(':'));
    }
    QHostAddress address;
    if (text.isEmpty() || !address.setAddress(QString::fromLatin1(text)))
        return {};
    return plain(address);
}

} // namespace

bool TrustedProxies::add(const QString& text) {
    QPair<QHostAddress, int> subnet;
    if (text.contains(QLatin1Char('/'))) {
        // parseSubnet also takes partial forms ("10/8", "/8"): a whole address comes first.
        if (QHostAddress address; !address.setAddress(text.section(QLatin1Char('/'), 0, 0)))
            return false;
        subnet = QHostAddress::parseSubnet(text);
        if (subnet.first.isNull() || subnet.second < 0)
            return false;
    } else {
        QHostAddress address;
        if (!address.setAddress(text))
            return false;
        address = plain(address);
        subnet = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
    }
    m_subnets.append(subnet);
    return true;
}

bool TrustedProxies::contains(const QHostAddress& address) const {
    const QHostAddress a = plain(address);
    for (const auto& subnet : m_subnets) {
        if (a.isInSubnet(subnet))
            return true;
    }
    return false;
}

QString TrustedProxies::clientOf(const QHostAddress& peer, const QByteArray& forwardedFor) const {
    QHostAddress client = plain(peer);
    if (!contains(client))
        return client.toString();
    // Right to left: each trusted hop vouches for the one before it. A hop that is not an address
    // ends the walk at the last one vouched for.
    const QList<QByteArray> hops = forwardedFor.split(',');
    for (qsizetype i = hops.size() - 1; i >= 0 && contains(client); --i) {
        const QHostAddress next = hop(hops[i]);
        if (next.isNull())
            break;
        client = next;
    }
    return client.toString();
}
