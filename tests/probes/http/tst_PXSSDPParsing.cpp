// SSDP answers, headers and UPnP descriptions as the discovery reads them, and the camera test.

#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXSSDPDiscovery.h"

#include <QTest>

#include <net/if.h>

namespace {

// Checks the static SSDP helpers of PXSSDPDiscovery: the M-SEARCH request it builds, how one
// answer datagram becomes a PXSSDPDevice or is dropped, how header lines are split and capped, how
// a UPnP description yields lower-cased fields, how withDescription merges them, and which fields
// make isCamera true. initTestCase installs a fake interface list before any slot runs, because
// parseAnswer judges a LOCATION host against the local subnets, and cleanupTestCase removes it.
// The answer helper frames a status line and header block as an HTTP-style message. Each _data
// table feeds the slot of the same name, which rebuilds the expected map from a flat name, value
// list.
QByteArray answer(const QByteArray &headers, const QByteArray &status = "HTTP/1.1 200 OK")
{
    // The final CRLF after headers that already end in CRLF makes the empty line closing the
    // message, so answer("ST: x\r\n") is the status line, CRLF, "ST: x", CRLF, CRLF.
    return status + "\r\n" + headers + "\r\n";
}

} // namespace

class tst_PXSSDPParsing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // One scan interface, 192.168.1.0/24, so the locality test has a subnet to judge by.
        PXLocalNetwork::setInterfaceSource([] {
            PXLocalNetwork::RawInterface raw;
            raw.name = QStringLiteral("eth0");
            raw.flags = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;
            raw.address = QHostAddress(QStringLiteral("192.168.1.10"));
            raw.netmask = QHostAddress(QStringLiteral("255.255.255.0"));
            return std::optional<QList<PXLocalNetwork::RawInterface>>(QList{raw});
        });
    }

    // An empty function clears the fake source so it does not outlive this test case.
    void cleanupTestCase() { PXLocalNetwork::setInterfaceSource({}); }

    void searchRequest()
    {
        const QByteArray v4 = PXSSDPDiscovery::searchRequest(QStringLiteral("239.255.255.250:1900"));
        // The request asks every device type to answer with a one-second wait.
        QCOMPARE(v4, QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                                "MX: 1\r\nST: ssdp:all\r\n\r\n"));
        QCOMPARE(v4.size(), 94);
        // The bracketed IPv6 host is 14 characters against 20 for the IPv4 one, so the request is
        // 6 bytes shorter.
        QCOMPARE(PXSSDPDiscovery::searchRequest(QStringLiteral("[FF02::C]:1900")).size(), 88);
    }

    void parseAnswer_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("location"); // empty: absent

        // When a USN is present it becomes the id, ahead of LOCATION and the sender.
        const QByteArray usn = "USN: uuid:1::upnp:rootdevice\r\n";
        QTest::newRow("full answer")
            << answer("ST: upnp:rootdevice\r\n" + usn + "LOCATION: http://192.168.1.20:8200/desc.xml\r\nSERVER: S\r\n")
            << true << "uuid:1::upnp:rootdevice" << "http://192.168.1.20:8200/desc.xml";
        QTest::newRow("no usn: location is the id")
            << answer("LOCATION: http://192.168.1.20/d.xml\r\n") << true << "http://192.168.1.20/d.xml" << "http://192.168.1.20/d.xml";
        // With neither USN nor LOCATION the id falls back to the sender address handed to
        // parseAnswer.
        QTest::newRow("neither: the sender is the id") << answer("ST: x\r\n") << true << "192.168.1.20" << "";
        QTest::newRow("location outside the subnets is dropped")
            << answer("LOCATION: http://10.9.9.9/d.xml\r\n") << true << "192.168.1.20" << "";
        // Loopback by address or by name, a location without host and an unparsable URL all leave
        // location empty without dropping the answer.
        QTest::newRow("loopback location is dropped")
            << answer("LOCATION: http://127.0.0.1:8080/d.xml\r\n") << true << "192.168.1.20" << "";
        QTest::newRow("localhost location is dropped")
            << answer("LOCATION: http://localhost/d.xml\r\n") << true << "192.168.1.20" << "";
        QTest::newRow("location without host") << answer("LOCATION: /d.xml\r\n") << true << "192.168.1.20" << "";
        QTest::newRow("unparsable location") << answer("LOCATION: http://[zz/\r\n") << true << "192.168.1.20" << "";
        // The status line matches in any case, but only HTTP/1.1 with status 200 is kept; a NOTIFY
        // request is not an answer.
        QTest::newRow("lower-case status line") << answer("ST: x\r\n", "http/1.1 200 ok") << true << "192.168.1.20" << "";
        QTest::newRow("HTTP/1.0 is dropped") << answer("ST: x\r\n", "HTTP/1.0 200 OK") << false << "" << "";
        QTest::newRow("other status is dropped") << answer("ST: x\r\n", "HTTP/1.1 404 Not Found") << false << "" << "";
        QTest::newRow("request is dropped") << answer("NT: x\r\n", "NOTIFY * HTTP/1.1") << false << "" << "";
        // \xff\xfe is not valid UTF-8, and it drops the whole datagram, not only that header.
        QTest::newRow("not UTF-8 is dropped") << answer("SERVER: \xff\xfe\r\n") << false << "" << "";
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 2") << false << "" << "";
        QTest::newRow("empty") << QByteArray() << false << "" << "";
        // The explicit length 10 keeps the NUL inside the byte array, where a plain literal would
        // stop; the id then holds the three characters a, NUL, b.
        QTest::newRow("NULs are text") << answer(QByteArray("USN: a\0b\r\n", 10)) << true << QString::fromUtf8("a\0b", 3) << "";
    }

    void parseAnswer()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, kept);
        QFETCH(QString, id);
        QFETCH(QString, location);
        const std::optional<PXSSDPDevice> device = PXSSDPDiscovery::parseAnswer(datagram, QStringLiteral("192.168.1.20"));
        QCOMPARE(device.has_value(), kept);
        if (!kept)
            return;
        QCOMPARE(device->id, id);
        QCOMPARE(device->address, QStringLiteral("192.168.1.20"));
        // An absent location becomes a null QString, which compares equal to the empty expected
        // column.
        QCOMPARE(device->location ? device->location->toString() : QString(), location);
        // In every kept row the four description fields stay unset; they are filled only by
        // withDescription.
        QVERIFY(!device->friendlyName && !device->manufacturer && !device->modelName && !device->deviceType);
    }

    void answerFields()
    {
        const auto device = PXSSDPDiscovery::parseAnswer(
            answer("ST: urn:x\r\nUSN: uuid:9\r\nSERVER: Linux/5 UPnP/1.0 X/1\r\nEXT:\r\nCACHE-CONTROL: max-age=1800\r\n"),
            QStringLiteral("192.168.1.20"));
        QVERIFY(device);
        // ST, SERVER and USN get their own fields, and the headers map keys are lower-cased.
        QCOMPARE(device->searchTarget, std::optional<QString>(QStringLiteral("urn:x")));
        QCOMPARE(device->server, std::optional<QString>(QStringLiteral("Linux/5 UPnP/1.0 X/1")));
        QCOMPARE(device->uniqueServiceName, std::optional<QString>(QStringLiteral("uuid:9")));
        // EXT carries an empty value, and empty values are skipped, so it never reaches the map.
        QVERIFY(!device->headers.contains(QStringLiteral("ext")));
        QCOMPARE(device->headers.value(QStringLiteral("cache-control")), QStringLiteral("max-age=1800"));
    }

    void parseHeaders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pairs"); // name, value, ...
        // Names and values are trimmed and names lower-cased; the first line is treated as the
        // status line.
        QTest::newRow("case and spacing") << "HTTP/1.1 200 OK\r\n  Location  :  http://a/  \r\nst:x\r\n"
                                          << QStringList{"location", "http://a/", "st", "x"};
        // After lower-casing, SERVER and Server are one name, so the later b replaces a.
        QTest::newRow("later value wins") << "S\nSERVER: a\nServer: b\n" << QStringList{"server", "b"};
        QTest::newRow("empty value or name skipped") << "S\nA:\n: b\nC: c\n" << QStringList{"c", "c"};
        QTest::newRow("no colon skipped") << "S\nnothing here\nD: d\n" << QStringList{"d", "d"};
        // The first line is skipped whatever it holds, so "X: y" is lost and only z remains.
        QTest::newRow("status line is not a header") << "X: y\nZ: z" << QStringList{"z", "z"};
        // A line starting with whitespace is not joined to the header above; " b: c" becomes its
        // own header b.
        QTest::newRow("folded line stands alone") << "S\nA: a\n b: c\n" << QStringList{"a", "a", "b", "c"};
        // Only the first colon splits name from value, so the port and path stay in the value.
        QTest::newRow("value keeps its colons") << "S\nLOCATION: http://h:80/x\n" << QStringList{"location", "http://h:80/x"};
    }

    void parseHeaders()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pairs);
        QMap<QString, QString> expected;
        // Pairs are read two at a time; the i + 1 bound ignores a trailing unpaired name.
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            expected.insert(pairs.at(i), pairs.at(i + 1));
        QCOMPARE(PXSSDPDiscovery::parseHeaders(text), expected);
    }

    void headerCountIsBounded()
    {
        QByteArray many;
        // 5000 distinct headers exceed the cap, so the map stops at maxHeaders entries while the
        // answer is still kept.
        for (int i = 0; i < 5000; ++i)
            many += "X-" + QByteArray::number(i) + ": v\r\n";
        const auto device = PXSSDPDiscovery::parseAnswer(answer(many + "USN: u\r\n"), QStringLiteral("192.168.1.20"));
        QVERIFY(device);
        QCOMPARE(device->headers.size(), PXSSDPDiscovery::maxHeaders);
    }

    void parseDescription_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("pairs");
        // Keys are the element names lower-cased, found under device here and directly under the
        // root in the rows below.
        QTest::newRow("all four")
            << QByteArray("<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
                          "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
                          "<friendlyName>Media</friendlyName><manufacturer>Maker</manufacturer>"
                          "<modelName>Model 1</modelName></device></root>")
            << QStringList{"devicetype", "urn:schemas-upnp-org:device:MediaServer:1", "friendlyname", "Media",
                           "manufacturer", "Maker", "modelname", "Model 1"};
        // &#x41; is A and &#67; is C, so the manufacturer reads Axis Co.
        QTest::newRow("references decoded")
            << QByteArray("<r><friendlyName>A &amp; B</friendlyName><manufacturer>&#x41;xis &#67;o</manufacturer></r>")
            << QStringList{"friendlyname", "A & B", "manufacturer", "Axis Co"};
        // A friendly name of only spaces is left out rather than stored empty.
        QTest::newRow("blank friendly name") << QByteArray("<r><friendlyName> </friendlyName><modelName>M</modelName></r>")
                                             << QStringList{"modelname", "M"};
        // An internal subset declaring an entity makes the whole document yield nothing, not only
        // the field using it.
        QTest::newRow("entity declarations") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x \"big\">]>"
                                                           "<r><friendlyName>&x;</friendlyName></r>")
                                             << QStringList{};
        // The brackets sit inside a quoted public identifier, so they are no subset and the
        // document is read.
        QTest::newRow("document type without a subset")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r PUBLIC \"-//A [b]//EN\" 'x.dtd'>"
                          "<r><friendlyName>Cam</friendlyName></r>")
            << QStringList{"friendlyname", "Cam"};
        // Even an empty [] subset rejects the document.
        QTest::newRow("document type with an empty subset")
            << QByteArray("<!DOCTYPE r SYSTEM \"x.dtd\" []><r><friendlyName>Cam</friendlyName></r>") << QStringList{};
        // An unterminated document type empties the result even after a complete root element.
        QTest::newRow("unterminated document type")
            << QByteArray("<r><friendlyName>Cam</friendlyName></r><!DOCTYPE r \"") << QStringList{};
        // Invalid UTF-8 and non-XML input both give an empty map rather than partial fields.
        QTest::newRow("not UTF-8") << QByteArray("<r><friendlyName>\xff</friendlyName></r>") << QStringList{};
        QTest::newRow("not XML") << QByteArray("garbage \0 here", 14) << QStringList{};
    }

    void parseDescription()
    {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, pairs);
        QMap<QString, QString> expected;
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            expected.insert(pairs.at(i), pairs.at(i + 1));
        QCOMPARE(PXSSDPDiscovery::parseDescription(document), expected);
    }

    void withDescriptionKeepsWhatIsNotFound()
    {
        PXSSDPDevice device;
        device.id = QStringLiteral("u");
        device.friendlyName = QStringLiteral("Old");
        device.modelName = QStringLiteral("Old model");
        // Only keys present in the map overwrite: modelname replaces "Old model", manufacturer is
        // added, friendlyName keeps Old and deviceType stays unset.
        const PXSSDPDevice updated = PXSSDPDiscovery::withDescription(
            device, {{QStringLiteral("modelname"), QStringLiteral("New")}, {QStringLiteral("manufacturer"), QStringLiteral("M")}});
        QCOMPARE(updated.friendlyName, std::optional<QString>(QStringLiteral("Old")));
        QCOMPARE(updated.modelName, std::optional<QString>(QStringLiteral("New")));
        QCOMPARE(updated.manufacturer, std::optional<QString>(QStringLiteral("M")));
        QVERIFY(!updated.deviceType);
    }

    void isCamera_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("camera");
        // The model name matches although its letters are in mixed case.
        QTest::newRow("model name, any case") << "modelName" << "Acme NETWORK Camera 5" << true;
        QTest::newRow("UPnP camera device type") << "deviceType" << "urn:schemas-upnp-org:device:DigitalSecurityCamera:1" << true;
        QTest::newRow("ONVIF transmitter in the search target") << "searchTarget" << "urn:onvif:NetworkVideoTransmitter" << true;
        QTest::newRow("media server") << "deviceType" << "urn:schemas-upnp-org:device:MediaServer:1" << false;
        // The word Camera in the friendly name alone does not make a camera.
        QTest::newRow("camera alone is not enough") << "friendlyName" << "Camera" << false;
    }

    void isCamera()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, camera);
        PXSSDPDevice device;
        // Each row sets exactly one field and leaves the rest unset, so the verdict rests on that
        // field alone.
        if (field == QLatin1String("modelName"))
            device.modelName = value;
        else if (field == QLatin1String("deviceType"))
            device.deviceType = value;
        else if (field == QLatin1String("searchTarget"))
            device.searchTarget = value;
        else
            device.friendlyName = value;
        QCOMPARE(device.isCamera(), camera);
    }
};

// Creates a QCoreApplication, not a GUI one, and runs the slots with initTestCase first and
// cleanupTestCase last.
QTEST_GUILESS_MAIN(tst_PXSSDPParsing)
#include "tst_PXSSDPParsing.moc"
