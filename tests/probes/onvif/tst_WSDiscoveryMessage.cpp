/*
 * Tests the WS-Discovery message layer used by the ONVIF prober: the two Probe documents it sends,
 * how received datagrams are parsed into probe matches, which datagrams are rejected, how scope
 * values are read, and how records merge and take in device information. A Reply builder assembles
 * SOAP envelopes from a chosen discovery dialect, addressing namespace, action, body and prolog.
 * The read helper then passes each reply through parseDatagram and PXOnvifProbeResponse. init
 * installs a fixed single-interface network before each test and cleanup removes it, so which
 * service addresses count as local does not depend on the machine that runs the tests.
 */
#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXStringDigest.h"
#include "Pexora/probes/PXWSDiscoveryMessage.h"

#include <QRegularExpression>
#include <QTest>

#include <net/if.h>

using Version = PXOnvifProbeMatch::DiscoveryVersion;

namespace {

// The namespace strings come from the message class itself, so replies built here use exactly the
// URIs the parser compares against.
const QString soap = QString::fromLatin1(PXWSDiscoveryMessage::soapEnvelopeNamespace);
const QString wsa2004 = QString::fromLatin1(PXWSDiscoveryMessage::addressing200408Namespace);
const QString wsa10 = QString::fromLatin1(PXWSDiscoveryMessage::addressing10Namespace);
const QString wsd2005 = QString::fromLatin1(PXWSDiscoveryMessage::discovery200504Namespace);
const QString wsd11 = QString::fromLatin1(PXWSDiscoveryMessage::discovery11Namespace);

// Builds a reply datagram whose fields default to the April 2005 dialect, the 2004 addressing
// namespace and a SOAP 1.2 envelope; each row changes only the parts it tests.
struct Reply {
    QString discovery = wsd2005;
    QString addressing = wsa2004;
    QString envelope = soap;
    // nullopt selects the default action, while an empty string drops both Action and MessageID
    // and leaves an empty header.
    std::optional<QString> action; // default: the dialect's ProbeMatches action
    QString body;                   // inside s:Body
    QString prolog = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    QByteArray bytes() const
    {
        // With the defaults, the action is the 2005 discovery namespace followed by /ProbeMatches.
        const QString actionText = action ? *action : discovery + QStringLiteral("/ProbeMatches");
        const QString header = actionText.isEmpty()
            ? QStringLiteral("<s:Header/>")
            : QStringLiteral("<s:Header><a:Action>%1</a:Action><a:MessageID>urn:uuid:1</a:MessageID></s:Header>").arg(actionText);
        // The prefixes s, a and d are bound on the envelope, so bodies written with d: fall into
        // whichever discovery namespace the reply uses.
        return (prolog + QStringLiteral("<s:Envelope xmlns:s=\"%1\" xmlns:a=\"%2\" xmlns:d=\"%3\">")
                             .arg(envelope, addressing, discovery)
                + header + QStringLiteral("<s:Body>") + body + QStringLiteral("</s:Body></s:Envelope>"))
            .toUtf8();
    }
};

// Wraps one match's inner elements in a single ProbeMatches and ProbeMatch pair under the d
// prefix.
QString match(const QString &inner)
{
    return QStringLiteral("<d:ProbeMatches><d:ProbeMatch>") + inner + QStringLiteral("</d:ProbeMatch></d:ProbeMatches>");
}

// Builds an EndpointReference; the prefix lets a row place it in a namespace other than the
// envelope's addressing one, which that row must bind itself.
QString reference(const QString &address, const QString &prefix = QStringLiteral("a"))
{
    return QStringLiteral("<%1:EndpointReference><%1:Address>%2</%1:Address></%1:EndpointReference>").arg(prefix, address);
}

// A full camera match: two Types entries, Scopes separated by a newline and spaces, a character
// reference inside the hardware value, and one service address without a port.
const QString cameraInner = reference(QStringLiteral("urn:uuid:cam-1"))
    + QStringLiteral("<d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types>"
                     "<d:Scopes>onvif://www.onvif.org/name/Front%20Door\n onvif://www.onvif.org/hardware/LC&#x2D;3000 "
                     "onvif://www.onvif.org/location/country/japan</d:Scopes>"
                     "<d:XAddrs>http://192.168.1.20/onvif/device_service</d:XAddrs>");

// Turns the optional URL list into encoded strings; an absent list and an empty one both give an
// empty list, so rows check presence separately.
QStringList urlTexts(const std::optional<QList<QUrl>> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls.value_or(QList<QUrl>{}))
        texts.append(url.toString(QUrl::FullyEncoded));
    return texts;
}

// Gives nullopt when parseDatagram rejects the bytes, and otherwise whatever matches the response
// holds, which can itself be nullopt.
std::optional<QList<PXOnvifProbeMatch>> read(const QByteArray &datagram)
{
    const PXWSDiscoveryMessage::Document document = PXWSDiscoveryMessage::parseDatagram(datagram);
    if (!document)
        return std::nullopt;
    return PXOnvifProbeResponse(0, std::nullopt, document).matches;
}

} // namespace

class tst_WSDiscoveryMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        using Raw = PXLocalNetwork::RawInterface;
        const QList<Raw> list{{QStringLiteral("eth0"), IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST,
                               QHostAddress(QStringLiteral("192.168.1.10")), QHostAddress(QStringLiteral("255.255.255.0"))}};
        PXLocalNetwork::setInterfaceSource([list] { return std::optional<QList<Raw>>(list); });
    }
    // Clears the injected list after each test so it does not carry over into later tests.
    void cleanup() { PXLocalNetwork::setInterfaceSource({}); }

    void probeDocuments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("messageID");
        QTest::addColumn<QByteArray>("expected");
        // Each request object draws a new MessageID, so the expected text holds MID in its place
        // and probeDocuments substitutes the ID before comparing.
        const PXOnvifProbeRequest2005 probe2005;
        QTest::newRow("April 2005") << probe2005.serialized() << probe2005.messageID
                                    << QByteArray("<?xml version=\"1.0\"?>\n"
                                                  "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                                                  "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"><s:Header>"
                                                  "<a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
                                                  "<a:MessageID>MID</a:MessageID><a:ReplyTo><a:Address>"
                                                  "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address></a:ReplyTo>"
                                                  "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
                                                  "</s:Header><s:Body><Probe xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">"
                                                  "<d:Types xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
                                                  "xmlns:dp0=\"http://www.onvif.org/ver10/network/wsdl\">dp0:NetworkVideoTransmitter</d:Types>"
                                                  "</Probe></s:Body></s:Envelope>\n");
        // Unlike the 2005 request, the 1.1 request binds the discovery and ONVIF namespaces on the
        // envelope and uses a prefixed d:Probe element.
        const PXOnvifProbeRequest2009 probe2009;
        QTest::newRow("WS-Discovery 1.1") << probe2009.serialized() << probe2009.messageID
                                          << QByteArray("<?xml version=\"1.0\"?>\n"
                                                        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                                                        "xmlns:a=\"http://www.w3.org/2005/08/addressing\" "
                                                        "xmlns:d=\"http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01\" "
                                                        "xmlns:dp0=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header>"
                                                        "<a:Action s:mustUnderstand=\"1\">http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01/Probe</a:Action>"
                                                        "<a:MessageID>MID</a:MessageID><a:ReplyTo><a:Address>"
                                                        "http://www.w3.org/2005/08/addressing/anonymous</a:Address></a:ReplyTo>"
                                                        "<a:To s:mustUnderstand=\"1\">urn:docs-oasis-open-org:ws-dd:ns:discovery:2009:01</a:To>"
                                                        "</s:Header><s:Body><d:Probe>"
                                                        "<d:Types xmlns:dp0=\"http://www.onvif.org/ver10/network/wsdl\" "
                                                        "xmlns:d=\"http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01\">dp0:NetworkVideoTransmitter</d:Types>"
                                                        "</d:Probe></s:Body></s:Envelope>\n");
    }
    void probeDocuments()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, messageID);
        QFETCH(QByteArray, expected);
        // The MessageID must be a UUID in upper-case hex, with or without the urn: prefix; the
        // pattern is anchored, so any extra character fails the match.
        static const QRegularExpression form(QStringLiteral(
            "^(urn:)?uuid:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QVERIFY2(form.match(messageID).hasMatch(), qPrintable(messageID));
        // Checking for the ID first makes the replacement below meaningful; without this check a
        // missing ID would only show up as a text mismatch.
        QVERIFY(bytes.contains(messageID.toUtf8()));
        // Every occurrence of the ID is replaced in the fetched copy before the whole document is
        // compared.
        QCOMPARE(bytes.replace(messageID.toUtf8(), "MID"), expected);
    }

    // Receivers drop a MessageID they have seen as a retransmission, so each Probe needs its own.
    void everyProbeHasAFreshMessageID()
    {
        // Twenty rounds of two requests give 40 IDs, and the set keeps all 40 only if no ID
        // repeats across dialects or rounds.
        QSet<QString> seen;
        for (int i = 0; i < 20; ++i) {
            seen.insert(PXOnvifProbeRequest2005().messageID);
            seen.insert(PXOnvifProbeRequest2009().messageID);
        }
        QCOMPARE(seen.size(), 40);
    }

    void ownProbesAreNotMatches()
    {
        // Parsing either outgoing Probe as if it were received gives no matches.
        QVERIFY(!read(PXOnvifProbeRequest2005().serialized()));
        QVERIFY(!read(PXOnvifProbeRequest2009().serialized()));
    }

    void readsReplies_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("count");
        // Null means the field must be absent; an empty but non-null string means present and
        // empty, which the scopes row uses for location.
        QTest::addColumn<QString>("address"); // null: absent
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("hasXAddrs");
        QTest::addColumn<QStringList>("xaddrs");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hardware");
        QTest::addColumn<QString>("location");

        // Expected values for cameraInner: the http service address gains the explicit port 80,
        // the name comes from the percent escape, the hardware from the character reference, and
        // the slash in the location becomes a middle dot between spaces.
        const QStringList cameraTypes{QStringLiteral("dn:NetworkVideoTransmitter"), QStringLiteral("tds:Device")};
        const QStringList cameraXAddrs{QStringLiteral("http://192.168.1.20:80/onvif/device_service")};
        const QString door = QStringLiteral("Front Door");
        const QString lc = QStringLiteral("LC-3000");
        const QString japan = QStringLiteral("country \u00B7 japan");
        const QString cam = QStringLiteral("urn:uuid:cam-1");

        Reply r2005;
        r2005.body = match(cameraInner);
        QTest::newRow("April 2005 dialect") << r2005.bytes() << 1 << cam << int(Version::april2005) << true
                                            << cameraXAddrs << cameraTypes << door << lc << japan;

        Reply r11;
        r11.discovery = wsd11;
        r11.addressing = wsa10;
        r11.body = match(cameraInner);
        QTest::newRow("WS-Discovery 1.1 dialect") << r11.bytes() << 1 << cam << int(Version::version11) << true
                                                  << cameraXAddrs << cameraTypes << door << lc << japan;

        // The reference uses the WS-Addressing 1.0 namespace under a w prefix while the envelope
        // uses the 2004 one; the address is still read, and with no XAddrs the list stays absent.
        Reply otherAddressing;
        otherAddressing.body = QStringLiteral("<d:ProbeMatches xmlns:w=\"%1\"><d:ProbeMatch>%2</d:ProbeMatch></d:ProbeMatches>")
                                   .arg(wsa10, reference(cam, QStringLiteral("w")));
        QTest::newRow("2005 reply with a WS-Addressing 1.0 reference")
            << otherAddressing.bytes() << 1 << cam << int(Version::april2005) << false << QStringList() << QStringList()
            << QString() << QString() << QString();

        // A 2005 ProbeMatches followed by a 1.1 one: only the 2005 match is returned, so the count
        // is one and the version stays April 2005.
        Reply both;
        both.body = match(reference(QStringLiteral("urn:a"))) + QStringLiteral("<e:ProbeMatches xmlns:e=\"%1\" xmlns:w=\"%2\">"
                                                                               "<e:ProbeMatch>%3</e:ProbeMatch></e:ProbeMatches>")
                                                                    .arg(wsd11, wsa10, reference(QStringLiteral("urn:b"), QStringLiteral("w")));
        QTest::newRow("both dialects in one body read as 2005")
            << both.bytes() << 1 << QStringLiteral("urn:a") << int(Version::april2005) << false << QStringList()
            << QStringList() << QString() << QString() << QString();

        // The https address without a port gains 443, and the address outside the interface's
        // subnet is removed, which leaves one URL.
        Reply mixed;
        mixed.body = match(reference(cam) + QStringLiteral("<d:XAddrs>https://192.168.1.20/onvif\n   http://8.8.8.8/onvif</d:XAddrs>"));
        QTest::newRow("local https address gets 443, remote one dropped")
            << mixed.bytes() << 1 << cam << int(Version::april2005) << true
            << QStringList{QStringLiteral("https://192.168.1.20:443/onvif")} << QStringList() << QString() << QString() << QString();

        // Both addresses lie outside the subnet, so the list is present but empty, and with no
        // EndpointReference no address is set.
        Reply remote;
        remote.body = match(QStringLiteral("<d:XAddrs>http://8.8.8.8/onvif http://10.1.1.1:8080/</d:XAddrs>"));
        QTest::newRow("only remote addresses and no reference")
            << remote.bytes() << 1 << QString() << int(Version::april2005) << true << QStringList() << QStringList()
            << QString() << QString() << QString();

        // With no reference, the address becomes the sha512Base64 digest of the first service
        // address in its stored form, which carries the explicit port; the duplicate URL is kept
        // once.
        Reply derived;
        derived.body = match(QStringLiteral("<d:XAddrs>http://192.168.1.20/onvif/device_service http://192.168.1.20/onvif/device_service</d:XAddrs>"));
        QTest::newRow("no reference: digest of the first service address")
            << derived.bytes() << 1 << *sha512Base64(cameraXAddrs.first()) << int(Version::april2005) << true
            << cameraXAddrs << QStringList() << QString() << QString() << QString();

        // An empty Address counts as none, and with no service address nothing can be derived
        // from, so both stay absent.
        Reply emptyAddress;
        emptyAddress.body = match(reference(QString()));
        QTest::newRow("empty reference and no service address")
            << emptyAddress.bytes() << 1 << QString() << int(Version::april2005) << false << QStringList() << QStringList()
            << QString() << QString() << QString();

        // Inside CDATA: NAME matches the name key, %2F decodes to a slash shown as a middle dot,
        // the bad escape leaves hardware absent, and a location scope with nothing after the key
        // gives an empty string.
        Reply scopes;
        scopes.body = match(reference(cam) + QStringLiteral("<d:Scopes><![CDATA[onvif://www.onvif.org/NAME/a%2Fb "
                                                           "onvif://www.onvif.org/hardware/%zz onvif://www.onvif.org/location/]]></d:Scopes>"));
        QTest::newRow("CDATA scopes, upper-case key, escaped slash, bad escape, empty value")
            << scopes.bytes() << 1 << cam << int(Version::april2005) << false << QStringList() << QStringList()
            << QStringLiteral("a \u00B7 b") << QString() << QStringLiteral("");

        // Matches come back in document order; the row checks only the count and the first match.
        Reply two;
        two.body = QStringLiteral("<d:ProbeMatches><d:ProbeMatch>%1</d:ProbeMatch><d:ProbeMatch>%2</d:ProbeMatch></d:ProbeMatches>")
                       .arg(reference(QStringLiteral("urn:first")), reference(QStringLiteral("urn:second")));
        QTest::newRow("two matches in document order") << two.bytes() << 2 << QStringLiteral("urn:first") << int(Version::april2005)
                                                       << false << QStringList() << QStringList() << QString() << QString() << QString();

        // Whitespace around the body elements and around the action text does not change the
        // result.
        Reply pretty;
        pretty.body = QStringLiteral("\n  <d:ProbeMatches>\n    <d:ProbeMatch>\n      %1\n    </d:ProbeMatch>\n  </d:ProbeMatches>\n").arg(cameraInner);
        pretty.action = QStringLiteral("  ") + wsd2005 + QStringLiteral("/ProbeMatches\n");
        QTest::newRow("indented document") << pretty.bytes() << 1 << cam << int(Version::april2005) << true << cameraXAddrs
                                           << cameraTypes << door << lc << japan;

        // The body decides, whatever the header's action says.
        const std::pair<const char *, QString> actions[] = {
            {"Hello action", wsd2005 + QStringLiteral("/Hello")},
            {"action of the other dialect", wsd11 + QStringLiteral("/ProbeMatches")},
            {"no action", QString()},
        };
        // Even under the 1.1 action the version stays April 2005, because the body's namespace
        // sets it.
        for (const auto &[row, action] : actions) {
            Reply reply;
            reply.action = action;
            reply.body = match(cameraInner);
            QTest::newRow(row) << reply.bytes() << 1 << cam << int(Version::april2005) << true << cameraXAddrs
                               << cameraTypes << door << lc << japan;
        }
    }
    void readsReplies()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, count);
        QFETCH(QString, address);
        QFETCH(int, version);
        QFETCH(bool, hasXAddrs);
        QFETCH(QStringList, xaddrs);
        QFETCH(QStringList, types);
        QFETCH(QString, name);
        QFETCH(QString, hardware);
        QFETCH(QString, location);

        const std::optional<QList<PXOnvifProbeMatch>> matches = read(datagram);
        QVERIFY(matches);
        QCOMPARE(matches->size(), count);
        const PXOnvifProbeMatch &first = matches->first();
        // A null address in the row means the record must carry no address.
        QCOMPARE(first.address.has_value(), !address.isNull());
        if (first.address)
            QCOMPARE(*first.address, address);
        QCOMPARE(int(first.discoveryVersion), version);
        QCOMPARE(first.xaddrs.has_value(), hasXAddrs);
        QCOMPARE(urlTexts(first.xaddrs), xaddrs);
        QCOMPARE(first.types, types);
        QCOMPARE(first.deviceName.has_value(), !name.isNull());
        QCOMPARE(first.deviceName.value_or(QString()), name);
        QCOMPARE(first.hardware.has_value(), !hardware.isNull());
        QCOMPARE(first.hardware.value_or(QString()), hardware);
        QCOMPARE(first.location.has_value(), !location.isNull());
        QCOMPARE(first.location.value_or(QString()), location);
        // None of these replies fills the device-information fields; in the tests below only
        // applying() sets them.
        QVERIFY(!first.manufacturer && !first.model && !first.serialNumber);
    }

    void rejects_data()
    {
        QTest::addColumn<QByteArray>("datagram");

        // The envelope has no Body element.
        QTest::newRow("missing body") << QByteArray("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header/></s:Envelope>");

        Reply soap11;
        // A SOAP 1.1 envelope namespace is rejected even when it holds a valid match.
        soap11.envelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
        soap11.body = match(cameraInner);
        QTest::newRow("SOAP 1.1 envelope") << soap11.bytes();

        QTest::newRow("root is not an envelope") << QByteArray("<Body><ProbeMatches/></Body>");

        Reply noMatch;
        noMatch.body = QStringLiteral("<d:ProbeMatches/>");
        QTest::newRow("ProbeMatches without ProbeMatch") << noMatch.bytes();

        // ResolveMatches is not read as a probe reply, even with the same inner elements.
        Reply resolve;
        resolve.action = wsd2005 + QStringLiteral("/ResolveMatches");
        resolve.body = QStringLiteral("<d:ResolveMatches><d:ResolveMatch>%1</d:ResolveMatch></d:ResolveMatches>").arg(cameraInner);
        QTest::newRow("ResolveMatches") << resolve.bytes();

        QTest::newRow("not well-formed") << QByteArray("<s:Envelope xmlns:s=\"x\"><s:Body>");
        QTest::newRow("empty") << QByteArray();

        Reply doctype;
        doctype.body = match(cameraInner);
        // An internal entity declaration rejects the document even though the body never uses the
        // entity.
        doctype.prolog = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY cam \"urn:uuid:evil\">]>");
        QTest::newRow("internal entity declaration") << doctype.bytes();

        Reply external = doctype;
        external.prolog = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE s:Envelope SYSTEM \"file:///etc/passwd\">");
        QTest::newRow("external document type") << external.bytes();

        Reply laughs = doctype;
        // Each entity repeats the previous one ten times: a holds 10 characters, b 100, c 1000 and
        // d 10000, all placed in the address.
        laughs.prolog = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\">"
                                       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                       "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>");
        laughs.body = match(reference(QStringLiteral("&d;")));
        QTest::newRow("entity expansion") << laughs.bytes();

        Reply oversized;
        // The comment alone holds maxDatagramBytes characters, so the datagram exceeds that limit
        // whatever the rest contains.
        oversized.body = match(cameraInner + QStringLiteral("<!--%1-->").arg(QString(PXWSDiscoveryMessage::maxDatagramBytes, QLatin1Char('x'))));
        QTest::newRow("oversized") << oversized.bytes();

        Reply latin1;
        latin1.body = match(reference(QStringLiteral("urn:caf\u00e9")));
        // Replaces the two-byte UTF-8 form of é with its single Latin-1 byte, which leaves invalid
        // UTF-8.
        QTest::newRow("not UTF-8") << QByteArray(latin1.bytes()).replace("caf\xc3\xa9", "caf\xe9");

        Reply declaredLatin1 = latin1;
        declaredLatin1.prolog = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
        // Declaring Latin-1 does not make those bytes acceptable.
        QTest::newRow("declared Latin-1") << QByteArray(declaredLatin1.bytes()).replace("caf\xc3\xa9", "caf\xe9");

        Reply utf16;
        // With no XML declaration, the document below is encoded as UTF-16 behind a little-endian
        // byte order mark and is still rejected.
        utf16.prolog = QString();
        utf16.body = match(cameraInner);
        const QString text = QString::fromUtf8(utf16.bytes());
        // Copies the raw 16-bit code units, two bytes per character, after the FF FE mark.
        QTest::newRow("UTF-16") << QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    }
    void rejects()
    {
        QFETCH(QByteArray, datagram);
        QVERIFY(!read(datagram));
    }

    void scopeValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("scopes");
        QTest::addColumn<QString>("expected"); // null: absent
        const QString prefix = QStringLiteral("onvif://www.onvif.org/");
        // The key must appear as its own path segment, matched without regard to case; the value
        // is the rest of the scope, percent-decoded, with each slash shown as a middle dot between
        // spaces.
        QTest::newRow("percent escape") << "name" << QStringList{prefix + "name/Front%20Door"} << QStringLiteral("Front Door");
        QTest::newRow("slashes shown as dots") << "location" << QStringList{prefix + "location/country/japan"}
                                               << QStringLiteral("country \u00B7 japan");
        QTest::newRow("escaped slash") << "name" << QStringList{prefix + "name/a%2Fb"} << QStringLiteral("a \u00B7 b");
        QTest::newRow("needle in upper case") << "hardware" << QStringList{prefix + "HARDWARE/X1"} << QStringLiteral("X1");
        QTest::newRow("first carrying scope wins") << "name" << QStringList{prefix + "type/x", prefix + "name/One", prefix + "name/Two"}
                                                   << QStringLiteral("One");
        QTest::newRow("ends with the needle") << "name" << QStringList{prefix + "name/"} << QStringLiteral("");
        // An invalid escape ends the search with no value, even though a later scope carries a
        // valid one.
        QTest::newRow("invalid escape stops the search") << "name" << QStringList{prefix + "name/%zz", prefix + "name/Ok"} << QString();
        // %FF decodes to a byte that is not valid UTF-8, so no value is given.
        QTest::newRow("escape that is not UTF-8") << "name" << QStringList{prefix + "name/%FF"} << QString();
        QTest::newRow("truncated escape") << "name" << QStringList{prefix + "name/a%2"} << QString();
        QTest::newRow("no scope carries it") << "name" << QStringList{prefix + "type/video"} << QString();
        // "names/x" does not contain the key followed by a slash, so it does not match.
        QTest::newRow("needle without slashes is not enough") << "name" << QStringList{prefix + "names/x"} << QString();
    }
    void scopeValue()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, scopes);
        QFETCH(QString, expected);
        const std::optional<QString> value = PXOnvifProbeMatch::scopeValue(key, scopes);
        QCOMPARE(value.has_value(), !expected.isNull());
        QCOMPARE(value.value_or(QString()), expected);
    }

    // merged keeps the stored order of types and scopes and appends only unseen entries, takes
    // service addresses from the newer record when the stored one has none, and keeps stored
    // optional fields while filling absent ones from the newer record.
    void merge()
    {
        PXOnvifProbeMatch stored;
        stored.address = QStringLiteral("urn:cam");
        stored.types = {QStringLiteral("dn:NetworkVideoTransmitter")};
        stored.scopes = {QStringLiteral("s1"), QStringLiteral("s2")};
        stored.deviceName = QStringLiteral("Stored");
        stored.model = QStringLiteral("M1");

        PXOnvifProbeMatch newer;
        newer.address = QStringLiteral("urn:cam");
        newer.xaddrs = QList<QUrl>{QUrl(QStringLiteral("http://192.168.1.20:80/a"))};
        newer.types = {QStringLiteral("tds:Device"), QStringLiteral("dn:NetworkVideoTransmitter")};
        newer.scopes = {QStringLiteral("s2"), QStringLiteral("s3")};
        newer.deviceName = QStringLiteral("Newer");
        newer.hardware = QStringLiteral("HW");
        newer.discoveryVersion = Version::version11;
        newer.model = QStringLiteral("M2");

        const PXOnvifProbeMatch merged = stored.merged(newer);
        QCOMPARE(merged.types, (QStringList{QStringLiteral("dn:NetworkVideoTransmitter"), QStringLiteral("tds:Device")}));
        QCOMPARE(merged.scopes, (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}));
        QCOMPARE(urlTexts(merged.xaddrs), QStringList{QStringLiteral("http://192.168.1.20:80/a")});
        QCOMPARE(merged.deviceName, std::optional<QString>(QStringLiteral("Stored")));
        QCOMPARE(merged.hardware, std::optional<QString>(QStringLiteral("HW")));
        QCOMPARE(merged.model, std::optional<QString>(QStringLiteral("M1")));
        // The newer record's 1.1 version replaces the stored 2005 one.
        QCOMPARE(merged.discoveryVersion, Version::version11);
        // A 2005 reply after a 1.1 one does not turn the record back.
        newer.discoveryVersion = Version::april2005;
        QCOMPARE(merged.merged(newer).discoveryVersion, Version::version11);
        QCOMPARE(merged.merged(newer), merged);

        // Two records without service addresses: the merge makes the list present once.
        PXOnvifProbeMatch bare;
        bare.address = QStringLiteral("urn:bare");
        // Merging a record that has no service addresses with itself turns its absent list into a
        // present empty one, so the result differs from the input; a further merge changes
        // nothing.
        const PXOnvifProbeMatch once = bare.merged(bare);
        QVERIFY(once != bare);
        QCOMPARE(once.xaddrs, std::optional<QList<QUrl>>(QList<QUrl>{}));
        QCOMPARE(once.merged(bare), once);
    }

    void applyingInformation()
    {
        PXOnvifProbeMatch record;
        record.address = QStringLiteral("urn:cam");
        record.model = QStringLiteral("Kept");
        PXOnvifDeviceInformation information;
        information.serialNumber = QStringLiteral("SN1");
        // applying fills only the fields that the information carries and the record lacks, so
        // model and address keep their values and manufacturer stays absent.
        const PXOnvifProbeMatch applied = record.applying(information);
        QCOMPARE(applied.model, std::optional<QString>(QStringLiteral("Kept")));
        QCOMPARE(applied.serialNumber, std::optional<QString>(QStringLiteral("SN1")));
        QCOMPARE(applied.address, record.address);
        QVERIFY(!applied.manufacturer);
    }
};

QTEST_GUILESS_MAIN(tst_WSDiscoveryMessage)
#include "tst_WSDiscoveryMessage.moc"
