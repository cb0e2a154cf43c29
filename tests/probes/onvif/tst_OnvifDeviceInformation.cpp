/*
 * Checks, without a network, how the ONVIF GetDeviceInformation exchange is built and read: the
 * fixed SOAP request body and its content type, and how readDeviceInformation turns a fetcher
 * result into device information or nothing. Helpers in the anonymous namespace build SOAP answers
 * and fetcher results. The data-driven rows pass each result through readDeviceInformation and
 * compare the output with an expected optional record. A separate slot calls extractTag directly
 * on a single element.
 */
#include "Pexora/probes/PXOnvifDeviceProber.h"

#include <QTest>

using Outcome = std::optional<DataLoaderResult>;
using Information = PXOnvifDeviceInformation;

namespace {

// Wraps the given elements in a SOAP 1.2 envelope and a GetDeviceInformationResponse element, so
// rows differ only in the fields they carry.
QByteArray answer(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><SOAP-ENV:Body><tds:GetDeviceInformationResponse>"
        + inner + "</tds:GetDeviceInformationResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Builds a fetcher result with any mix of status, body and truncation flag; nullopt for status or
// body models a reply that lacks it.
Outcome outcome(std::optional<int> status, std::optional<QByteArray> body, bool truncated = false)
{
    DataLoaderResult result;
    result.url = QUrl(QStringLiteral("http://192.168.1.20:80/onvif/device_service"));
    result.statusCode = status;
    result.data = body;
    result.wasTruncated = truncated;
    return result;
}

// A complete, untruncated 200 reply carrying the given body.
Outcome ok(const QByteArray &body)
{
    return outcome(200, body);
}

// Lets rows write expected fields as plain literals.
std::optional<QString> text(const char *value)
{
    return QString::fromUtf8(value);
}

} // namespace

// Registers the optional record so it can serve as a QTest data column and be compared by
// QCOMPARE.
Q_DECLARE_METATYPE(std::optional<PXOnvifDeviceInformation>)

class tst_OnvifDeviceInformation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestBody()
    {
        const QByteArray body = PXOnvifDeviceProber::deviceInformationRequestBody();
        // Pins the exact byte layout (size, no trailing newline, six lines with the request
        // element on the fourth), so any change to the serialized request shows up here.
        QCOMPARE(body.size(), 213);
        QVERIFY(!body.endsWith('\n'));
        QCOMPARE(body.split('\n').size(), 6);
        QCOMPARE(body.split('\n').at(3),
                 QByteArray("    <GetDeviceInformation xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/>"));
        QCOMPARE(PXOnvifDeviceProber::deviceInformationContentType(),
                 QByteArray("application/soap+xml; charset=utf-8; "
                            "action=\"http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation\""));
    }

    void readsAnswers_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<std::optional<Information>>("expected");

        // The braced values follow the order of the five tags in the answer below.
        Information full{text("Acme"), text("LabCam 3000"), text("4.2.1"), text("SN-0042"), text("HW-7")};
        QTest::newRow("all five") << ok(answer("<tds:Manufacturer>Acme</tds:Manufacturer><tds:Model>LabCam 3000</tds:Model>"
                                               "<tds:FirmwareVersion>4.2.1</tds:FirmwareVersion><tds:SerialNumber>SN-0042"
                                               "</tds:SerialNumber><tds:HardwareId>HW-7</tds:HardwareId>"))
                                  << std::optional<Information>(full);

        Information manufacturer;
        manufacturer.manufacturer = text("Acme");
        // The reader matches an element by its local name and ignores the namespace prefix and
        // attributes; the next rows show that the match also ignores case, needs no envelope,
        // trims surrounding whitespace and keeps the first occurrence.
        QTest::newRow("prefix and attribute") << ok(answer("<tds:Manufacturer xml:lang=\"en\">Acme</tds:Manufacturer>"))
                                              << std::optional<Information>(manufacturer);
        QTest::newRow("no prefix, other case") << ok("<r><MANUFACTURER>Acme</MANUFACTURER></r>")
                                               << std::optional<Information>(manufacturer);
        QTest::newRow("trimmed") << ok(answer("<tds:Manufacturer>\n   Acme \t\n</tds:Manufacturer>"))
                                 << std::optional<Information>(manufacturer);
        QTest::newRow("first one wins") << ok(answer("<tds:Manufacturer>Acme</tds:Manufacturer><x:Manufacturer xmlns:x=\"u\">Other</x:Manufacturer>"))
                                        << std::optional<Information>(manufacturer);

        Information serial;
        serial.serialNumber = text("SN1");
        QTest::newRow("only a serial number") << ok(answer("<tds:SerialNumber>SN1</tds:SerialNumber>"))
                                              << std::optional<Information>(serial);

        Information escaped;
        escaped.manufacturer = text("Acme & Sons <1>");
        QTest::newRow("character references decoded") << ok(answer("<tds:Manufacturer>Acme &amp; Sons &#60;1&gt;</tds:Manufacturer>"))
                                                      << std::optional<Information>(escaped);

        // A 600-character model comes back cut to its first 500 characters.
        Information cut;
        cut.model = QString(500, QLatin1Char('m'));
        QTest::newRow("cut to 500 characters") << ok(answer("<tds:Model>" + QByteArray(600, 'm') + "</tds:Model>"))
                                               << std::optional<Information>(cut);

        const auto none = std::optional<Information>();
        // A valid answer, reused by the status and truncation rows so that only the condition each
        // row sets keeps the information out.
        const QByteArray body = answer("<tds:Manufacturer>Acme</tds:Manufacturer>");
        // Every row from here yields no information: no known or only blank fields, a status other
        // than 200, a missing result, status or body, bytes that are not UTF-8 or not well-formed,
        // a body flagged as truncated, any document type declaration, or an over-long body.
        QTest::newRow("none of the five") << ok(answer("<tds:Other>x</tds:Other>")) << none;
        // Whitespace-only and self-closing elements count as absent, so a reply that holds only
        // these is treated like one with no fields.
        QTest::newRow("empty elements") << ok(answer("<tds:Manufacturer>  </tds:Manufacturer><tds:Model/>")) << none;
        QTest::newRow("401") << outcome(401, body) << none;
        QTest::newRow("500 fault") << outcome(500, body) << none;
        // An empty Outcome stands for a request the fetcher never made.
        QTest::newRow("refused by the fetcher") << Outcome() << none;
        QTest::newRow("transport failure") << outcome(std::nullopt, std::nullopt) << none;
        QTest::newRow("no status") << outcome(std::nullopt, body) << none;
        QTest::newRow("no body") << outcome(200, std::nullopt) << none;
        QTest::newRow("not UTF-8") << ok(answer("<tds:Manufacturer>Caf\xe9</tds:Manufacturer>")) << none;
        QTest::newRow("not well-formed") << ok("<r><Manufacturer>Acme</Manufacturer>") << none;
        // Drops the last ten bytes and sets the truncation flag, the way a body cut at a size cap
        // would arrive.
        QTest::newRow("cut at the cap") << outcome(200, body.left(body.size() - 10), true) << none;
        // A document type declaration rejects the reply, whether it declares an internal entity or
        // points at an external one.
        QTest::newRow("document type") << ok("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY m \"Acme\">]><r><Manufacturer>&m;</Manufacturer></r>")
                                       << none;
        QTest::newRow("external entity") << ok("<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"http://192.168.1.1/x.dtd\"><r><Manufacturer>Acme</Manufacturer></r>")
                                         << none;
        // A 140000-character comment pads an otherwise valid answer past the reader's size limit.
        QTest::newRow("oversized") << ok(answer("<tds:Manufacturer>Acme</tds:Manufacturer><!--" + QByteArray(140000, 'x') + "-->"))
                                   << none;
    }
    void readsAnswers()
    {
        QFETCH(Outcome, outcome);
        QFETCH(std::optional<Information>, expected);
        QCOMPARE(PXOnvifDeviceProber::readDeviceInformation(outcome), expected);
    }

    void extractTag()
    {
        // extractTag trims the element's text, returns nothing for an absent tag and returns
        // nothing for input that is not well-formed.
        const QByteArray document = answer("<tds:Model>  X  </tds:Model>");
        QCOMPARE(PXOnvifDeviceProber::extractTag(QStringLiteral("Model"), document), text("X"));
        QCOMPARE(PXOnvifDeviceProber::extractTag(QStringLiteral("Serial"), document), std::optional<QString>());
        QCOMPARE(PXOnvifDeviceProber::extractTag(QStringLiteral("Model"), "<broken"), std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(tst_OnvifDeviceInformation)
#include "tst_OnvifDeviceInformation.moc"
