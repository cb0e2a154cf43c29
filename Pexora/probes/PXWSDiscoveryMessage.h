#pragma once

#include "Pexora/probes/PXOnvifProbeMatch.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

struct _xmlDoc;
struct _xmlNode;

// The WS-Discovery messages of the ONVIF prober: the Probe it multicasts in the April 2005
// dialect and in WS-Discovery 1.1, and the reading of the ProbeMatches replies into records.
class PXWSDiscoveryMessage
{
public:
    PXWSDiscoveryMessage() = delete;

    static constexpr const char *soapEnvelopeNamespace = "http://www.w3.org/2003/05/soap-envelope";
    static constexpr const char *addressing200408Namespace = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
    static constexpr const char *addressing10Namespace = "http://www.w3.org/2005/08/addressing";
    static constexpr const char *discovery200504Namespace = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
    static constexpr const char *discovery11Namespace = "http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01";
    static constexpr const char *onvifNetworkNamespace = "http://www.onvif.org/ver10/network/wsdl";
    static constexpr const char *onvifDeviceNamespace = "http://www.onvif.org/ver10/device/wsdl";

    // A datagram larger than this is not read. Camera replies are a few kilobytes; the bound keeps
    // a hostile sender from making each parse expensive.
    static constexpr qsizetype maxDatagramBytes = 32768;

    using Document = std::shared_ptr<_xmlDoc>;

    // Parses one received datagram: bounded, UTF-8 only, no DTD, blank text dropped, CDATA as
    // text. Null when it does not parse.
    static Document parseDatagram(const QByteArray &datagram);

    // One record from a ProbeMatch element of the given dialect.
    static PXOnvifProbeMatch readMatch(const _xmlNode *element, const char *discoveryNamespace,
                                       const char *addressingNamespace,
                                       PXOnvifProbeMatch::DiscoveryVersion version);
};

// The April 2005 Probe. Each value carries a MessageID of its own.
struct PXOnvifProbeRequest2005 {
    PXOnvifProbeRequest2005();

    QUrl url; // plays no part in sending
    PXWSDiscoveryMessage::Document xmldoc;
    QString messageID;

    QByteArray serialized() const;
};

// The WS-Discovery 1.1 Probe. Each value carries a MessageID of its own.
struct PXOnvifProbeRequest2009 {
    PXOnvifProbeRequest2009();

    QUrl url; // plays no part in sending
    PXWSDiscoveryMessage::Document xmldoc;
    QString messageID;

    QByteArray serialized() const;
};

// A parsed datagram read as a ProbeMatches reply. `matches` is absent when the document is not a
// ProbeMatches message of either dialect.
struct PXOnvifProbeResponse {
    PXOnvifProbeResponse(qint64 resultCode, const std::optional<QString> &error,
                         const PXWSDiscoveryMessage::Document &xmldoc);

    qint64 resultCode = 0;
    std::optional<QString> error;
    PXWSDiscoveryMessage::Document xmldoc;
    std::optional<QList<PXOnvifProbeMatch>> matches;
};
