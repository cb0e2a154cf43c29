/*
 * Builds and reads WS-Discovery probe messages for ONVIF video devices in the 2005 dialect and the
 * 1.1 dialect, using libxml2 trees held by a shared pointer that frees the document. Each request
 * constructor builds an envelope holding a Probe for dp0:NetworkVideoTransmitter under its
 * dialect's namespaces, with a fresh message ID, and serialized() renders it. A received datagram
 * goes through parseDatagram(). PXOnvifProbeResponse then looks for ProbeMatches first in the 2005
 * namespace and then in the 1.1 namespace, and turns each ProbeMatch into a record through
 * readMatch().
 */
#include "Pexora/probes/PXWSDiscoveryMessage.h"

#include "Pexora/probes/PXLocalNetwork.h"
#include "Pexora/probes/PXProbesLog.h"
#include "Pexora/probes/PXStringDigest.h"
#include "Pexora/probes/PXXmlSupport.h"

#include <QSet>
#include <QUuid>

#include <utility>

#include <libxml/tree.h>

namespace {

using Version = PXOnvifProbeMatch::DiscoveryVersion;

const xmlChar *x(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

PXWSDiscoveryMessage::Document shareDocument(xmlDocPtr document)
{
    // The deleter frees the whole tree when the last copy of the pointer goes away, so requests
    // and responses can share one document.
    return PXWSDiscoveryMessage::Document(document, [](xmlDocPtr d) { xmlFreeDoc(d); });
}

QString newUuid()
{
    // The result is upper-case hex without braces; the request constructors prefix it with uuid:
    // or urn:uuid:.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

xmlNodePtr addText(xmlNodePtr parent, xmlNsPtr ns, const char *name, const QString &text)
{
    // The text is converted to UTF-8 for libxml2, which escapes any markup characters in it.
    return xmlNewTextChild(parent, ns, x(name), x(text.toUtf8().constData()));
}

// The header both dialects share in shape; they differ only in the addressing namespace and texts.
void addProbeHeader(xmlNodePtr envelope, xmlNsPtr s, xmlNsPtr a, const QString &action, const QString &messageID,
                    const QString &anonymous, const QString &to)
{
    xmlNodePtr header = xmlNewChild(envelope, s, x("Header"), nullptr);
    xmlNodePtr actionNode = addText(header, a, "Action", action);
    // Action and To carry mustUnderstand="1" in the envelope namespace, as a SOAP header
    // attribute.
    xmlNewNsProp(actionNode, s, x("mustUnderstand"), x("1"));
    addText(header, a, "MessageID", messageID);
    xmlNodePtr replyTo = xmlNewChild(header, a, x("ReplyTo"), nullptr);
    addText(replyTo, a, "Address", anonymous);
    xmlNodePtr toNode = addText(header, a, "To", to);
    xmlNewNsProp(toNode, s, x("mustUnderstand"), x("1"));
}

QStringList splitOnWhiteSpace(const QString &text)
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        // A run of whitespace counts as one separator, and whitespace at either end yields no
        // empty piece: " a  b " gives ["a", "b"].
        if (c.isSpace()) {
            if (!current.isEmpty())
                pieces.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

QStringList listOfChild(const xmlNode *element, const char *name, const char *namespaceURI)
{
    const xmlNode *child = PXXmlSupport::firstChildElement(element, name, namespaceURI);
    return child ? splitOnWhiteSpace(PXXmlSupport::textContent(child)) : QStringList();
}

// A service address is kept only on a local host, and always with an explicit port, so the
// scanner and the device-information request never guess one.
std::optional<QUrl> serviceAddress(const QString &piece)
{
    QUrl url(piece, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !PXLocalNetwork::isLocalHost(url.host()))
        return std::nullopt;
    // A URL that already names a port is kept as it is.
    if (url.port() != -1)
        return url;
    // Only https defaults to 443; every other scheme gets 80, so an http URL without a port comes
    // out with port 80.
    url.setPort(url.scheme() == QLatin1String("https") ? 443 : 80);
    if (!url.isValid()) {
        qCDebug(lcProbes) << "Cannot convert URL" << piece << "into base components.";
        return std::nullopt;
    }
    return url;
}

} // namespace

PXWSDiscoveryMessage::Document PXWSDiscoveryMessage::parseDatagram(const QByteArray &datagram)
{
    PXXmlSupport::Document parsed =
        PXXmlSupport::parse(datagram, maxDatagramBytes, PXXmlSupport::DropBlankText | PXXmlSupport::CDataAsText);
    if (!parsed)
        return {};
    // release() hands the tree to the shared Document, whose deleter owns it from then on.
    return shareDocument(parsed.release());
}

PXOnvifProbeMatch PXWSDiscoveryMessage::readMatch(const _xmlNode *element, const char *discoveryNamespace,
                                                  const char *addressingNamespace, Version version)
{
    PXOnvifProbeMatch match;

    // The matched dialect's addressing namespace is tried first and the other known one after it,
    // so a match whose EndpointReference uses the other dialect's namespace still yields an
    // address.
    QList<const char *> candidates{addressingNamespace};
    for (const char *other : {addressing200408Namespace, addressing10Namespace}) {
        if (qstrcmp(other, addressingNamespace) != 0)
            candidates.append(other);
    }
    for (const char *addressing : candidates) {
        const xmlNode *reference = PXXmlSupport::firstChildElement(element, "EndpointReference", addressing);
        // The first namespace whose EndpointReference holds an Address supplies that address.
        if (const xmlNode *address = PXXmlSupport::firstChildElement(reference, "Address", addressing)) {
            match.address = PXXmlSupport::textContent(address);
            break;
        }
    }

    match.types = listOfChild(element, "Types", discoveryNamespace);
    match.scopes = listOfChild(element, "Scopes", discoveryNamespace);
    match.hardware = PXOnvifProbeMatch::scopeValue(QStringLiteral("hardware"), match.scopes);
    match.deviceName = PXOnvifProbeMatch::scopeValue(QStringLiteral("name"), match.scopes);
    match.location = PXOnvifProbeMatch::scopeValue(QStringLiteral("location"), match.scopes);

    if (const xmlNode *xaddrs = PXXmlSupport::firstChildElement(element, "XAddrs", discoveryNamespace)) {
        const QStringList pieces = splitOnWhiteSpace(PXXmlSupport::textContent(xaddrs));
        if (!pieces.isEmpty()) {
            QList<QUrl> urls;
            QSet<QUrl> seen;
            for (const QString &piece : pieces) {
                const std::optional<QUrl> url = serviceAddress(piece);
                // Duplicates, compared after the port has been made explicit, are dropped in
                // first-seen order; pieces that serviceAddress rejects are skipped.
                if (url && !seen.contains(*url)) {
                    seen.insert(*url);
                    urls.append(*url);
                }
            }
            // xaddrs is set whenever XAddrs has at least one piece, even if none of them survived,
            // so an empty list differs from a missing or blank element.
            match.xaddrs = urls;
        }
    }

    // An empty Address counts as none, so it is cleared before the fallback is tried.
    if (!match.address || match.address->isEmpty()) {
        match.address.reset();
        // Without an endpoint reference the first service address identifies the device; its
        // digest keeps the key stable and free of characters that could be mistaken for a host.
        if (match.xaddrs && !match.xaddrs->isEmpty())
            match.address = sha512Base64(match.xaddrs->first().toString(QUrl::FullyEncoded));
    }
    match.discoveryVersion = version;
    return match;
}

PXOnvifProbeRequest2005::PXOnvifProbeRequest2005()
    : url(QUrl::fromLocalFile(QString()))
    , messageID(QStringLiteral("uuid:") + newUuid())
{
    PXXmlSupport::initialize();
    xmlDocPtr document = xmlNewDoc(x("1.0"));
    xmlNodePtr envelope = xmlNewNode(nullptr, x("Envelope"));
    xmlNsPtr s = xmlNewNs(envelope, x(PXWSDiscoveryMessage::soapEnvelopeNamespace), x("s"));
    xmlNsPtr a = xmlNewNs(envelope, x(PXWSDiscoveryMessage::addressing200408Namespace), x("a"));
    // The envelope takes the s prefix only after declaring it, so it serializes as s:Envelope.
    xmlSetNs(envelope, s);
    xmlDocSetRootElement(document, envelope);

    const QString discovery = QString::fromLatin1(PXWSDiscoveryMessage::discovery200504Namespace);
    addProbeHeader(envelope, s, a, discovery + QLatin1String("/Probe"), messageID,
                   QString::fromLatin1(PXWSDiscoveryMessage::addressing200408Namespace) + QLatin1String("/role/anonymous"),
                   QStringLiteral("urn:schemas-xmlsoap-org:ws:2005:04:discovery"));

    xmlNodePtr body = xmlNewChild(envelope, s, x("Body"), nullptr);
    xmlNodePtr probe = xmlNewChild(body, nullptr, x("Probe"), nullptr);
    // In the 2005 form Probe declares the discovery namespace as its default. Types declares it
    // again under the d prefix beside dp0, so the QName in its text resolves on the element
    // itself.
    xmlSetNs(probe, xmlNewNs(probe, x(PXWSDiscoveryMessage::discovery200504Namespace), nullptr));
    xmlNodePtr types = xmlNewTextChild(probe, nullptr, x("Types"), x("dp0:NetworkVideoTransmitter"));
    xmlNsPtr d = xmlNewNs(types, x(PXWSDiscoveryMessage::discovery200504Namespace), x("d"));
    xmlNewNs(types, x(PXWSDiscoveryMessage::onvifNetworkNamespace), x("dp0"));
    xmlSetNs(types, d);
    xmldoc = shareDocument(document);
}

QByteArray PXOnvifProbeRequest2005::serialized() const
{
    return PXXmlSupport::serialize(xmldoc.get());
}

PXOnvifProbeRequest2009::PXOnvifProbeRequest2009()
    : url(QUrl::fromLocalFile(QString()))
    , messageID(QStringLiteral("urn:uuid:") + newUuid())
{
    PXXmlSupport::initialize();
    xmlDocPtr document = xmlNewDoc(x("1.0"));
    xmlNodePtr envelope = xmlNewNode(nullptr, x("Envelope"));
    xmlNsPtr s = xmlNewNs(envelope, x(PXWSDiscoveryMessage::soapEnvelopeNamespace), x("s"));
    xmlNsPtr a = xmlNewNs(envelope, x(PXWSDiscoveryMessage::addressing10Namespace), x("a"));
    xmlNsPtr d = xmlNewNs(envelope, x(PXWSDiscoveryMessage::discovery11Namespace), x("d"));
    xmlNewNs(envelope, x(PXWSDiscoveryMessage::onvifNetworkNamespace), x("dp0"));
    xmlSetNs(envelope, s);
    xmlDocSetRootElement(document, envelope);

    const QString discovery = QString::fromLatin1(PXWSDiscoveryMessage::discovery11Namespace);
    addProbeHeader(envelope, s, a, discovery + QLatin1String("/Probe"), messageID,
                   QString::fromLatin1(PXWSDiscoveryMessage::addressing10Namespace) + QLatin1String("/anonymous"),
                   QStringLiteral("urn:docs-oasis-open-org:ws-dd:ns:discovery:2009:01"));

    xmlNodePtr body = xmlNewChild(envelope, s, x("Body"), nullptr);
    // The 1.1 form declares every prefix on the envelope and puts Probe directly in the d
    // namespace.
    xmlNodePtr probe = xmlNewChild(body, d, x("Probe"), nullptr);
    xmlNodePtr types = xmlNewTextChild(probe, nullptr, x("Types"), x("dp0:NetworkVideoTransmitter"));
    // Some receivers resolve the QName in Types only against declarations on the element itself.
    xmlNewNs(types, x(PXWSDiscoveryMessage::onvifNetworkNamespace), x("dp0"));
    xmlSetNs(types, xmlNewNs(types, x(PXWSDiscoveryMessage::discovery11Namespace), x("d")));
    xmldoc = shareDocument(document);
}

QByteArray PXOnvifProbeRequest2009::serialized() const
{
    return PXXmlSupport::serialize(xmldoc.get());
}

PXOnvifProbeResponse::PXOnvifProbeResponse(qint64 resultCode, const std::optional<QString> &error,
                                           const PXWSDiscoveryMessage::Document &xmldoc)
    : resultCode(resultCode)
    , error(error)
    , xmldoc(xmldoc)
{
    // Any root other than an Envelope with a SOAP Body leaves matches untouched, and the response
    // keeps the result code and error it was given.
    const xmlNode *envelope = PXXmlSupport::rootElement(xmldoc.get());
    if (!envelope || PXXmlSupport::localName(envelope) != QLatin1String("Envelope"))
        return;
    const xmlNode *body = PXXmlSupport::firstChildElement(envelope, "Body", PXWSDiscoveryMessage::soapEnvelopeNamespace);
    if (!body)
        return;

    const char *discovery = PXWSDiscoveryMessage::discovery200504Namespace;
    const char *addressing = PXWSDiscoveryMessage::addressing200408Namespace;
    Version version = Version::april2005;
    // 2005 is tried first; the 1.1 namespaces and version are used only when there is no 2005
    // ProbeMatches, and they then apply to every match and its address.
    const xmlNode *probeMatches = PXXmlSupport::firstChildElement(body, "ProbeMatches", discovery);
    if (!probeMatches) {
        discovery = PXWSDiscoveryMessage::discovery11Namespace;
        addressing = PXWSDiscoveryMessage::addressing10Namespace;
        version = Version::version11;
        probeMatches = PXXmlSupport::firstChildElement(body, "ProbeMatches", discovery);
    }
    // The body decides: devices put all sorts of actions in the header of their matches.
    if (!probeMatches)
        return;

    const QList<xmlNode *> elements = PXXmlSupport::childElements(probeMatches, "ProbeMatch", discovery);
    // A ProbeMatches without ProbeMatch children also leaves matches untouched.
    if (elements.isEmpty())
        return;
    QList<PXOnvifProbeMatch> records;
    records.reserve(elements.size());
    for (const xmlNode *element : elements)
        records.append(PXWSDiscoveryMessage::readMatch(element, discovery, addressing, version));
    matches = records;
}
