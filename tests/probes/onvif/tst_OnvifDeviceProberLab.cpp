#include "Pexora/probes/PXOnvifDeviceProber.h"
#include "PXLabRequired.h"
#include "PXTestLab.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

// The ONVIF prober against peers on the wire: a camera stand-in answering both Probe dialects and
// GetDeviceInformation, a hostile responder, wsdd (a WS-Discovery peer that is not a camera), and
// a gateway host that only provides the default route the prober waits for.
class tst_OnvifDeviceProberLab : public QObject
{
    Q_OBJECT

    const QString camUuid = QStringLiteral("urn:uuid:5f5a69c2-e0ae-504f-829b-00000000cafe");
    const QString wsddUuid = QStringLiteral("6a3e0a3c-1111-4a4a-8b8b-00000000bead");

    PXTestLab m_lab;
    QString m_camLog, m_badLog, m_wsddLog;
    PXOnvifDeviceProber::Handle m_prober;
    std::shared_ptr<PXOnvifMatchStream> m_stream;

    static QStringList lines(const QString &path, const QString &prefix)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList result;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith(prefix.toUtf8()))
                result.append(QString::fromUtf8(line));
        }
        return result;
    }

    static QStringList linesContaining(const QString &path, const QString &needle)
    {
        QStringList result;
        for (const QString &line : lines(path, QString())) {
            if (line.contains(needle))
                result.append(line);
        }
        return result;
    }

    PXOnvifProbeMatch camRecord() { return m_prober->matches().value(camUuid); }
    bool camHasInformation() { return camRecord().manufacturer.has_value(); }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!PXTestLab::isIsolatedNamespace(&why))
            PX_LAB_UNAVAILABLE(why);
        QVERIFY2(m_lab.setUp(QStringLiteral("10.77.0.1/24"), QStringLiteral("02:50:58:00:00:01"), QStringLiteral("fd77::1/64")),
                 qPrintable(m_lab.errorString()));
        // addHost() returns pointers into a growing list: keep copies.
        auto add = [this](const PXTestLab::HostSpec &spec) {
            const PXTestLab::Host *host = m_lab.addHost(spec);
            return host ? std::optional<PXTestLab::Host>(*host) : std::nullopt;
        };
        const auto gatewayHost = add({QStringLiteral("gateway"), QStringLiteral("10.77.0.254/24"), {}, {}});
        const auto camHost = add({QStringLiteral("cam"), QStringLiteral("10.77.0.10/24"), {}, QStringLiteral("fd77::10/64")});
        const auto badHost = add({QStringLiteral("bad"), QStringLiteral("10.77.0.20/24"), {}, {}});
        const auto nasHost = add({QStringLiteral("nas"), QStringLiteral("10.77.0.30/24"), {}, {}});
        QVERIFY2(gatewayHost && camHost && badHost && nasHost, qPrintable(m_lab.errorString()));
        const PXTestLab::Host *gateway = &*gatewayHost, *cam = &*camHost, *bad = &*badHost, *nas = &*nasHost;
        // The camera host also answers from an address outside every local subnet.
        QCOMPARE(m_lab.runInHost(*cam, {QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"),
                                        QStringLiteral("192.168.99.5/32"), QStringLiteral("dev"), QStringLiteral("eth0")}),
                 0);
        QVERIFY(m_lab.setDefaultRoute(gateway->ipv4));

        const QString script = QStringLiteral(PX_SOURCE_DIR "/tests/probes/onvif/onvif_responder.py");
        m_camLog = m_lab.workDir() + QStringLiteral("/cam.log");
        m_badLog = m_lab.workDir() + QStringLiteral("/bad.log");
        m_wsddLog = m_lab.workDir() + QStringLiteral("/wsdd.log");
        QVERIFY(m_lab.start(*cam, {PXTestLab::python(), script, QStringLiteral("--ipv4"), cam->ipv4, QStringLiteral("--uuid"), camUuid,
                                   QStringLiteral("--nonlocal-source"), QStringLiteral("192.168.99.5"), QStringLiteral("--log"), m_camLog},
                            m_lab.workDir() + QStringLiteral("/cam.out")));
        QVERIFY(m_lab.start(*bad, {PXTestLab::python(), script, QStringLiteral("--ipv4"), bad->ipv4, QStringLiteral("--mode"),
                                   QStringLiteral("bad"), QStringLiteral("--log"), m_badLog},
                            m_lab.workDir() + QStringLiteral("/bad.out")));
        QVERIFY(m_lab.start(*nas, {QStringLiteral("wsdd"), QStringLiteral("-i"), QStringLiteral("eth0"), QStringLiteral("-4"),
                                   QStringLiteral("-n"), QStringLiteral("LABNAS"), QStringLiteral("-U"), wsddUuid,
                                   QStringLiteral("-vv"), QStringLiteral("-s")},
                            m_wsddLog));
        QVERIFY(m_lab.waitForTcp(cam->ipv4, 8080));
        QVERIFY(m_lab.waitForTcp(bad->ipv4, 8080));
        // Peers start slowly on a busy machine: generous limits, each ending at its event.
        QTRY_VERIFY_WITH_TIMEOUT(!lines(m_camLog, QStringLiteral("READY")).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!lines(m_badLog, QStringLiteral("READY")).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!linesContaining(m_wsddLog, QStringLiteral("joined")).isEmpty()
                                     || !linesContaining(m_wsddLog, QStringLiteral("Hello")).isEmpty(),
                                 30000);

        PXOnvifDeviceProber::Config config;
        config.resumeDelay = 0.3; // the first burst follows the first reachable report
        // A request given up on is not asked again while its record stands; on a busy machine
        // the peer's answer takes seconds, and the limit is not what these tests are about.
        config.deviceInformationTimeout = 30.0;
        m_prober = PXOnvifDeviceProber::create(config);
    }

    void cleanupTestCase()
    {
        m_stream.reset();
        m_prober.reset();
    }

    void findsTheCameraAndItsDeviceInformation()
    {
        m_stream = m_prober->stateStream();
        QSignalSpy maps(m_stream.get(), &PXOnvifMatchStream::matchesChanged);
        QSignalSpy announced(m_prober.get(), &PXOnvifDeviceProber::devicesChanged);
        m_prober->resetMatches();
        m_prober->start();

        QTRY_VERIFY_WITH_TIMEOUT(camHasInformation(), 40000);
        const PXOnvifProbeMatch cam = camRecord();
        QCOMPARE(cam.xaddrs, std::optional<QList<QUrl>>({QUrl(QStringLiteral("http://10.77.0.10:8080/onvif/device_service"))}));
        QCOMPARE(cam.types, QStringList{QStringLiteral("dn:NetworkVideoTransmitter")});
        QCOMPARE(cam.deviceName, std::optional<QString>(QStringLiteral("Front Door")));
        QCOMPARE(cam.hardware, std::optional<QString>(QStringLiteral("LC-3000")));
        QCOMPARE(cam.location, std::optional<QString>(QStringLiteral("country \u00B7 japan")));
        QCOMPARE(cam.manufacturer, std::optional<QString>(QStringLiteral("Acme & Optics")));
        QCOMPARE(cam.model, std::optional<QString>(QStringLiteral("LabCam 3000")));
        QCOMPARE(cam.firmwareVersion, std::optional<QString>(QStringLiteral("4.2.1")));
        QCOMPARE(cam.serialNumber, std::optional<QString>(QStringLiteral("SN-0042")));
        QCOMPARE(cam.hardwareID, std::optional<QString>(QStringLiteral("HW-7")));
        // It answered both dialects: one record, marked 1.1.
        QTRY_COMPARE_WITH_TIMEOUT(camRecord().discoveryVersion, PXOnvifProbeMatch::DiscoveryVersion::version11, 3000);

        // The hostile responder's usable records appear once their device information failed.
        // A ProbeMatches body under a Hello action is read like any other reply.
        QTRY_COMPARE_WITH_TIMEOUT(lines(m_badLog, QStringLiteral("POST")).size(), 4, 5000);
        QTest::qWait(1500); // the rest of the burst and the failed answers
        const PXOnvifDeviceProber::Matches matches = m_prober->matches();
        QCOMPARE(matches.keys(), (QStringList{camUuid, QStringLiteral("urn:uuid:bad-action"), QStringLiteral("urn:uuid:bad-info-doctype"),
                                              QStringLiteral("urn:uuid:bad-info-malformed"), QStringLiteral("urn:uuid:bad-info-oversized")}));
        for (const QString &key : matches.keys()) {
            if (key != camUuid)
                QVERIFY2(!matches[key].manufacturer && !matches[key].model, qPrintable(key));
        }
        QVERIFY(!maps.isEmpty());
        QCOMPARE(maps.last().first().value<PXOnvifProbeMatchMap>(), matches);
        QVERIFY(announced.size() >= 4);

        // The camera was asked once, with the SOAP request.
        const QStringList posts = lines(m_camLog, QStringLiteral("POST"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first(), QStringLiteral("POST /onvif/device_service 213 ")
                                    + QString::fromLatin1(PXOnvifDeviceProber::deviceInformationContentType()));

        // Both dialects reached the camera over both families, each Probe with its own MessageID.
        const QStringList probes = lines(m_camLog, QStringLiteral("PROBE"));
        QSet<QString> ids;
        QSet<QString> kinds;
        for (const QString &line : probes) {
            const QStringList f = line.split(QLatin1Char(' '));
            kinds.insert(f[1] + QLatin1Char(' ') + f[2]);
            ids.insert(f.last());
        }
        QCOMPARE(ids.size(), probes.size());
        QVERIFY2(kinds.contains(QStringLiteral("v4 2005")) && kinds.contains(QStringLiteral("v4 2009"))
                     && kinds.contains(QStringLiteral("v6 2005")) && kinds.contains(QStringLiteral("v6 2009")),
                 qPrintable(QStringList(kinds.values()).join(QLatin1Char(','))));
        QVERIFY(lines(m_camLog, QStringLiteral("PROBE v4 2005")).size() >= 3);

        // wsdd took every Probe as a new message and, not being a camera, answered none.
        QVERIFY(linesContaining(m_wsddLog, QStringLiteral("\"Probe ")).size() >= 3);
        QVERIFY2(linesContaining(m_wsddLog, QStringLiteral("known message")).isEmpty(), qPrintable(m_wsddLog));
        QVERIFY(!matches.contains(QStringLiteral("urn:uuid:") + wsddUuid));
    }

    void asksAgainAfterTheRecordWasForgotten()
    {
        QVERIFY(m_stream);
        m_prober->stop();
        QVERIFY(m_prober->matches().isEmpty());

        // The consumer of the last scan ends; the next scan subscribes anew.
        QSignalSpy oldMaps(m_stream.get(), &PXOnvifMatchStream::matchesChanged);
        m_stream->cancel();
        std::shared_ptr<PXOnvifMatchStream> next = m_prober->stateStream();
        QVERIFY(next != m_stream);
        QCOMPARE(m_prober->stateStream(), next);
        QSignalSpy newMaps(next.get(), &PXOnvifMatchStream::matchesChanged);
        m_stream = next;

        m_prober->start(); // reachable already: the burst goes out at once
        QTRY_VERIFY_WITH_TIMEOUT(camHasInformation(), 40000);
        QCOMPARE(lines(m_camLog, QStringLiteral("POST")).size(), 2);
        QVERIFY(!newMaps.isEmpty());
        QCOMPARE(oldMaps.size(), 0);
    }

    void reachabilityChangesForgetAndRefind()
    {
        QVERIFY(camHasInformation());
        // Let the burst of the last start end (three waves within 1.1 s): open sockets keep
        // sending the waves already scheduled, and their answers would refill the records.
        QTest::qWait(1200);
        QCOMPARE(PXTestLab::run({QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_prober->matches().isEmpty(), 3000);

        const int postsBefore = int(lines(m_camLog, QStringLiteral("POST")).size());
        QVERIFY(m_lab.setDefaultRoute(QStringLiteral("10.77.0.254")));
        QTRY_VERIFY_WITH_TIMEOUT(camHasInformation(), 40000);
        QCOMPARE(lines(m_camLog, QStringLiteral("POST")).size(), postsBefore + 1);
    }

    void nonLocalSenderIsDropped()
    {
        // The camera host sent every answer a second time from 192.168.99.5 under its own endpoint.
        QVERIFY(!m_prober->matches().contains(camUuid + QStringLiteral("-nonlocal")));
        QVERIFY(m_prober->matches().contains(camUuid));
    }
};

QTEST_GUILESS_MAIN(tst_OnvifDeviceProberLab)
#include "tst_OnvifDeviceProberLab.moc"
