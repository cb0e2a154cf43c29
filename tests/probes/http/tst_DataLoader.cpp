// The fetcher's own rules without a peer: which headers it keeps, which redirects it would
// follow, what it refuses outright, and the error value of a result.

#include "Pexora/probes/DataLoader.h"
#include "Pexora/probes/PXLocalNetwork.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <net/if.h>

// Tests DataLoader's static rules and its refusals against a fake interface list, so no lab or
// peer is needed.
class tst_DataLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        PXLocalNetwork::setInterfaceSource([] {
            PXLocalNetwork::RawInterface raw;
            raw.name = QStringLiteral("eth0");
            raw.flags = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;
            raw.address = QHostAddress(QStringLiteral("192.168.1.10"));
            raw.netmask = QHostAddress(QStringLiteral("255.255.255.0"));
            return std::optional<QList<PXLocalNetwork::RawInterface>>(QList{raw});
        });
    }

    // Clears the fake interface source installed in initTestCase.
    void cleanupTestCase() { PXLocalNetwork::setInterfaceSource({}); }

    // Only server, content-type and location survive, with lowercased keys. The two Server headers
    // that differ only in case are joined with ", " in arrival order: cam/1 then second.
    void keptHeaders()
    {
        const QList<std::pair<QByteArray, QByteArray>> raw{
            {"Server", "cam/1"},     {"Content-Type", "text/html"}, {"LOCATION", "/x"},
            {"Set-Cookie", "a=b"},   {"X-Frame-Options", "DENY"},   {"server", "second"},
        };
        const QMap<QString, QString> kept = DataLoader::keptHeaders(raw);
        QCOMPARE(kept, (QMap<QString, QString>{{QStringLiteral("server"), QStringLiteral("cam/1, second")},
                                               {QStringLiteral("content-type"), QStringLiteral("text/html")},
                                               {QStringLiteral("location"), QStringLiteral("/x")}}));
    }

    // The limit is 1024 characters after decoding, not 1024 bytes: 3000 two-byte é characters come
    // back as 1024 é. The lone 0xe9 byte, which is not valid UTF-8, is expected back as é, giving
    // "café".
    void keptHeaderValuesAreCut()
    {
        const QMap<QString, QString> kept = DataLoader::keptHeaders(
            {{"Server", QByteArray(5000, 's')}, {"Location", QString(3000, QChar(0x00e9)).toUtf8()},
             {"Content-Type", QByteArray("caf\xe9")}});
        QCOMPARE(kept.value(QStringLiteral("server")).size(), 1024);
        QCOMPARE(kept.value(QStringLiteral("location")), QString(1024, QChar(0x00e9)));
        QCOMPARE(kept.value(QStringLiteral("content-type")), QStringLiteral("caf\u00e9"));
    }

    void redirectTarget_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("target"); // empty: not followed
        QTest::newRow("relative path") << "/login" << "http://192.168.1.20/login";
        QTest::newRow("absolute local") << "https://192.168.1.30:8443/x" << "https://192.168.1.30:8443/x";
        QTest::newRow("local name") << "http://camera.local/" << "http://camera.local/";
        QTest::newRow("scheme-relative") << "//192.168.1.40/" << "http://192.168.1.40/";
        QTest::newRow("IPv6 unique local") << "http://[fd00::5]/" << "http://[fd00::5]/";
        // Every row from here on is refused: addresses outside the fake subnet, loopback in any
        // form, non-local names, non-http(s) schemes, and userinfo that only looks like a local
        // host.
        QTest::newRow("outside the subnets") << "http://10.1.1.1/" << "";
        QTest::newRow("loopback") << "http://127.0.0.1/" << "";
        QTest::newRow("mapped loopback") << "http://[::ffff:127.0.0.1]/" << "";
        QTest::newRow("localhost") << "http://localhost/" << "";
        QTest::newRow("internet name") << "http://example.com/" << "";
        QTest::newRow("other scheme") << "ftp://192.168.1.20/" << "";
        QTest::newRow("file scheme") << "file:///etc/passwd" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("user info trick") << "http://192.168.1.20@10.1.1.1/" << "";
        QTest::newRow("empty") << "" << "";
    }

    void redirectTarget()
    {
        QFETCH(QString, location);
        QFETCH(QString, target);
        // The base URL lies inside the fake subnet, and location is passed as raw header bytes.
        const std::optional<QUrl> found =
            DataLoader::redirectTarget(QUrl(QStringLiteral("http://192.168.1.20/start")), location.toUtf8());
        // An empty target means redirectTarget must return nullopt; on failure the message shows
        // what it returned instead.
        if (target.isEmpty())
            QVERIFY2(!found, qPrintable(found ? found->toString() : QString()));
        else
            QCOMPARE(found ? found->toString() : QString(), target);
    }

    // Each URL would connect to the local listener if it were sent; %1 is replaced with the
    // listener's port.
    void refusesWithoutSending_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("loopback") << "http://127.0.0.1:%1/";
        QTest::newRow("localhost") << "http://localhost:%1/";
        QTest::newRow("outside") << "http://10.1.1.1:%1/";
        QTest::newRow("scheme") << "gopher://192.168.1.20:%1/";
        QTest::newRow("unspecified address") << "http://0.0.0.0:%1/";
    }

    void refusesWithoutSending()
    {
        QFETCH(QString, url);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QSignalSpy connections(&listener, &QTcpServer::newConnection);
        bool done = false;
        // Starts engaged so that the later !result check proves the callback handed back nullopt.
        std::optional<DataLoaderResult> result = DataLoaderResult{};
        QObject context;
        DataLoader::load({QUrl(url.arg(listener.serverPort()))}, 100, 1.0, &context,
                         [&](std::optional<DataLoaderResult> r) {
                             done = true;
                             result = r;
                         });
        QVERIFY(!done); // never before load() returns
        // The callback arrives later, from the event loop that QTRY_VERIFY spins.
        QTRY_VERIFY(done);
        QVERIFY(!result);
        // Gives a late connection attempt time to reach the listener before the count is read.
        QTest::qWait(50);
        QCOMPARE(connections.count(), 0);
    }

    // error() is empty for a result that has only a status. Once errorDescription is set, it
    // reports domain Pexora.LocalRequest, code 1 and that description.
    void errorValue()
    {
        DataLoaderResult ok;
        ok.statusCode = 200;
        QVERIFY(!ok.error());
        DataLoaderResult failed;
        failed.errorDescription = QStringLiteral("Connection refused");
        QCOMPARE(failed.error(), std::optional<DataLoaderResult::Error>(
                                     DataLoaderResult::Error{QStringLiteral("Pexora.LocalRequest"), 1,
                                                             QStringLiteral("Connection refused")}));
    }
};

// Uses a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(tst_DataLoader)
#include "tst_DataLoader.moc"
