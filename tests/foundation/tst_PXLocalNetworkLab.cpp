#include "Pexora/probes/PXLocalNetwork.h"
#include "PXExtraInterfaces.h"
#include "PXLabRequired.h"
#include "PXTestLab.h"

#include <QTest>

// The local network model against a real interface: the test's namespace joined to a lab bridge.
class tst_PXLocalNetworkLab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!PXTestLab::isIsolatedNamespace(&why))
            PX_LAB_UNAVAILABLE(why);
        QVERIFY2(m_lab.setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"),
                             QStringLiteral("fd77::1/64")),
                 qPrintable(m_lab.errorString()));
        QVERIFY(m_lab.addHost({QStringLiteral("peer"), QStringLiteral("10.77.0.10/24"),
                               QStringLiteral("02:50:58:00:00:10"), QStringLiteral("fd77::10/64")}));
    }

    void listsTheLabInterface()
    {
        const QList<PXLocalNetwork::IPv4Interface> interfaces = PXLocalNetwork::ipv4Interfaces();
        QCOMPARE(interfaces.size(), 1);
        QCOMPARE(interfaces.first().name, m_lab.selfInterface());
        QCOMPARE(PXLocalNetwork::dottedQuad(interfaces.first().address), QStringLiteral("10.77.0.1"));
        QCOMPARE(PXLocalNetwork::dottedQuad(interfaces.first().netmask), QStringLiteral("255.255.255.0"));
        // The bridge has no address and the bridge-side veth is not up with an address: only
        // interfaces that carry an address count for multicast.
        QVERIFY(PXLocalNetwork::multicastInterfaces().contains(m_lab.selfInterface()));
        QVERIFY(!PXLocalNetwork::multicastInterfaces().contains(QStringLiteral("lo")));
    }

    void scanTargetsOfTheLabSubnet()
    {
        const QStringList targets = PXLocalNetwork::scanTargets(1024, 2048);
        QCOMPARE(targets.size(), 253);
        QCOMPARE(targets.first(), QStringLiteral("10.77.0.2"));
        QCOMPARE(targets.last(), QStringLiteral("10.77.0.254"));
        QVERIFY(!targets.contains(QStringLiteral("10.77.0.1")));
        QVERIFY(targets.contains(QStringLiteral("10.77.0.10")));
        for (int i = 1; i < targets.size(); ++i)
            QVERIFY(QHostAddress(targets[i - 1]).toIPv4Address() < QHostAddress(targets[i]).toIPv4Address());
    }

    void localityOnTheLab_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        QTest::newRow("peer") << "10.77.0.10" << true;
        QTest::newRow("other subnet") << "10.78.0.10" << false;
        QTest::newRow("127.0.0.1") << "127.0.0.1" << false;
        QTest::newRow("::1") << "::1" << false;
        QTest::newRow("ula peer") << "fd77::10" << true;
        QTest::newRow("link-local") << "fe80::1%pxself" << true;
        QTest::newRow("name.local") << "peer.local" << true;
        QTest::newRow("single label") << "peer" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("localhost") << "localhost" << false;
    }

    void localityOnTheLab()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        QCOMPARE(PXLocalNetwork::isLocalHost(host), local);
    }

    void peerAnswersOnTheLab()
    {
        QByteArray out;
        QCOMPARE(PXTestLab::run({QStringLiteral("ping"), QStringLiteral("-c1"), QStringLiteral("-W2"),
                                 QStringLiteral("10.77.0.10")}, &out), 0);
        QCOMPARE(m_lab.hosts().first().mac, QStringLiteral("02:50:58:00:00:10"));
    }

    // A container bridge, an empty bridge and two tunnels next to the lab link: only the bridge
    // with carrier is swept, after the lab link and only as far as the budget goes; neither the
    // tunnels nor the interfaces without carrier are scan or multicast interfaces.
    void otherInterfacesOfTheMachine()
    {
        PXExtraInterfaces extra;
        QVERIFY2(extra.create(), qPrintable(extra.errorString()));
        // The bridge has carrier once its port is forwarding.
        QTRY_COMPARE_WITH_TIMEOUT(scanInterfaceNames(), (QStringList{m_lab.selfInterface(), PXExtraInterfaces::wideBridge}),
                                  5000);
        const QStringList multicast = PXLocalNetwork::multicastInterfaces();
        QVERIFY(multicast.contains(m_lab.selfInterface()));
        QVERIFY(multicast.contains(PXExtraInterfaces::wideBridge));
        for (const QString &name : {PXExtraInterfaces::tunnel, PXExtraInterfaces::idleTunnel, PXExtraInterfaces::emptyBridge})
            QVERIFY2(!multicast.contains(name), qPrintable(name));
        QVERIFY(!PXLocalNetwork::isLocalHost(QStringLiteral("10.202.0.9")));

        const QList<PXLocalNetwork::SweepShare> shares = PXLocalNetwork::sweepShares(1024, 2048);
        QCOMPARE(shares.size(), 2);
        QCOMPARE(shares[0].interface.name, m_lab.selfInterface());
        QVERIFY(shares[0].whole());
        QCOMPARE(shares[1].interface.name, PXExtraInterfaces::wideBridge);
        QCOMPARE(shares[1].hosts, quint64(65534));
        QCOMPARE(shares[1].limit, 1024);
        QCOMPARE(PXLocalNetwork::scanTargets(1024, 2048).size(), 253 + 1023);
    }

private:
    static QStringList scanInterfaceNames()
    {
        QStringList names;
        for (const PXLocalNetwork::IPv4Interface &i : PXLocalNetwork::ipv4Interfaces())
            names.append(i.name);
        return names;
    }

    PXTestLab m_lab;
};

QTEST_GUILESS_MAIN(tst_PXLocalNetworkLab)
#include "tst_PXLocalNetworkLab.moc"
