// The client a request counts against: the peer, or behind a trusted reverse proxy the address
// that proxy saw, never what a client writes into X-Forwarded-For itself.
#include "clientaddress.h"

#include <QTest>

// Runs TrustedProxies through two data tables. Qt Test calls each _data slot first, then the slot
// of the same name once per row, so column names and types must match the QFETCH lines. Each row
// builds its own TrustedProxies, so no trust carries over between rows.
class TestClientAddress : public QObject {
    Q_OBJECT

private slots:
    void clientOf_data() {
        QTest::addColumn<QStringList>("trusted");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QByteArray>("forwardedFor");
        QTest::addColumn<QString>("client");
        const QStringList none;
        const QStringList proxy{"127.0.0.1"};
        const QStringList chain{"127.0.0.1", "10.0.0.0/8"};
        QTest::newRow("no proxy trusted: the header is ignored")
            << none << "127.0.0.1" << QByteArray("203.0.113.7") << "127.0.0.1";
        QTest::newRow("an untrusted peer's header is ignored")
            << proxy << "198.51.100.9" << QByteArray("203.0.113.7") << "198.51.100.9";
        QTest::newRow("the proxy names the client") << proxy << "127.0.0.1" << QByteArray("203.0.113.7")
                                                    << "203.0.113.7";
        QTest::newRow("a client's own claim before the proxy's entry counts for nothing")
            << proxy << "127.0.0.1" << QByteArray("198.51.100.2, 203.0.113.7") << "203.0.113.7";
        QTest::newRow("trusted hops are walked through")
            << chain << "127.0.0.1" << QByteArray("203.0.113.7, 10.1.2.3") << "203.0.113.7";
        QTest::newRow("all hops trusted: the first")
            << chain << "127.0.0.1" << QByteArray("10.9.9.9,10.1.2.3") << "10.9.9.9";
        QTest::newRow("the proxy without the header is the client")
            << proxy << "127.0.0.1" << QByteArray() << "127.0.0.1";
        QTest::newRow("junk ends the walk at the last vouched-for hop")
            << chain << "127.0.0.1" << QByteArray("203.0.113.7, <script>, 10.1.2.3") << "10.1.2.3";
        QTest::newRow("an entry with a port") << proxy << "127.0.0.1" << QByteArray("203.0.113.7:5123")
                                              << "203.0.113.7";
        QTest::newRow("an IPv6 entry in brackets with a port")
            << proxy << "127.0.0.1" << QByteArray("[2001:db8::7]:443") << "2001:db8::7";
        QTest::newRow("a dual-stack peer is its IPv4 self")
            << proxy << "::ffff:127.0.0.1" << QByteArray("203.0.113.7") << "203.0.113.7";
        QTest::newRow("an IPv4-mapped client is its IPv4 self")
            << proxy << "127.0.0.1" << QByteArray("::ffff:203.0.113.7") << "203.0.113.7";
    }

    void clientOf() {
        QFETCH(QStringList, trusted);
        QFETCH(QString, peer);
        QFETCH(QByteArray, forwardedFor);
        QFETCH(QString, client);
        TrustedProxies proxies;
        // A refused entry fails the row here, before it could pass as a wrong client address.
        for (const QString& t : trusted)
            QVERIFY(proxies.add(t));
        QCOMPARE(proxies.clientOf(QHostAddress(peer), forwardedFor), client);
    }

    void proxiesThatAreNotAddresses_data() {
        QTest::addColumn<QString>("text");
        // Prefixes may not exceed the address width: 33 is over IPv4's 32 bits, 129 over IPv6's
        // 128.
        for (const char* t : {"", "proxy.internal", "10.0.0.0/33", "10.0.0.1/x", "/8", "::1/129"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }

    void proxiesThatAreNotAddresses() {
        QFETCH(QString, text);
        TrustedProxies proxies;
        QVERIFY(!proxies.add(text));
        // A refused text must also leave no entry behind.
        QVERIFY(proxies.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestClientAddress)
#include "tst_server_clientaddress.moc"
