/*
 * Combines discovery records and reads values from their scopes. merged() joins a stored record
 * with a newer reply: stored single values are kept, newer ones fill gaps, and list entries are
 * appended without repeats. applying() lays device information over a record with the opposite
 * precedence, and scopeValue() finds a key segment inside scope URIs and strictly percent-decodes
 * what follows it.
 */
#include "Pexora/probes/PXOnvifProbeMatch.h"

#include <QSet>
#include <QStringDecoder>

namespace {

template<typename T>
QList<T> uniqueConcatenation(const QList<T> &first, const QList<T> &second)
{
    // Order is kept and repeats within either list are dropped too: [a, b] joined with [b, c, a]
    // gives [a, b, c].
    QList<T> result;
    QSet<T> seen;
    result.reserve(first.size() + second.size());
    for (const QList<T> *list : {&first, &second}) {
        for (const T &value : *list) {
            if (seen.contains(value))
                continue;
            seen.insert(value);
            result.append(value);
        }
    }
    return result;
}

template<typename T>
std::optional<T> storedElseNew(const std::optional<T> &stored, const std::optional<T> &newer)
{
    // A present stored value wins even when the newer one differs; the newer only fills an absent
    // one.
    return stored ? stored : newer;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict percent-decoding: a "%" not followed by two hex digits, or bytes that are not UTF-8,
// make the whole value undecodable rather than half-decoded.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // A "%" needs two more characters: "ab%4" has size 4 and the "%" at index 2, and 2 + 2 >=
        // 4 makes the value undecodable.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = hexValue(utf8.at(i + 1));
        const int low = hexValue(utf8.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two hex digits make one byte: "%20" becomes a space.
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Any decoding error makes the whole value absent.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

QString PXOnvifProbeMatch::text(DiscoveryVersion version)
{
    switch (version) {
    case DiscoveryVersion::april2005:
        return QStringLiteral("WS-Discovery 2005");
    case DiscoveryVersion::version11:
        return QStringLiteral("WS-Discovery 1.1");
    }
    return {};
}

PXOnvifProbeMatch PXOnvifProbeMatch::merged(const PXOnvifProbeMatch &newer) const
{
    PXOnvifProbeMatch result;
    result.address = storedElseNew(address, newer.address);
    // An absent list on either side counts as empty, so the result always holds a list, possibly
    // empty.
    result.xaddrs = uniqueConcatenation(xaddrs.value_or(QList<QUrl>{}), newer.xaddrs.value_or(QList<QUrl>{}));
    result.types = uniqueConcatenation(types, newer.types);
    result.scopes = uniqueConcatenation(scopes, newer.scopes);
    result.hardware = storedElseNew(hardware, newer.hardware);
    result.deviceName = storedElseNew(deviceName, newer.deviceName);
    result.location = storedElseNew(location, newer.location);
    // Once a 1.1 reply is seen the record stays 1.1; a 2005 reply never lowers it.
    result.discoveryVersion =
        newer.discoveryVersion == DiscoveryVersion::version11 ? DiscoveryVersion::version11 : discoveryVersion;
    result.manufacturer = storedElseNew(manufacturer, newer.manufacturer);
    result.model = storedElseNew(model, newer.model);
    result.firmwareVersion = storedElseNew(firmwareVersion, newer.firmwareVersion);
    result.serialNumber = storedElseNew(serialNumber, newer.serialNumber);
    result.hardwareID = storedElseNew(hardwareID, newer.hardwareID);
    return result;
}

PXOnvifProbeMatch PXOnvifProbeMatch::applying(const PXOnvifDeviceInformation &information) const
{
    PXOnvifProbeMatch result = *this;
    // Present device information replaces what is stored; absent fields keep the stored value.
    result.manufacturer = information.manufacturer ? information.manufacturer : manufacturer;
    result.model = information.model ? information.model : model;
    result.firmwareVersion = information.firmwareVersion ? information.firmwareVersion : firmwareVersion;
    result.serialNumber = information.serialNumber ? information.serialNumber : serialNumber;
    result.hardwareID = information.hardwareID ? information.hardwareID : hardwareID;
    return result;
}

std::optional<QString> PXOnvifProbeMatch::scopeValue(const QString &key, const QStringList &scopes)
{
    // The key is searched as "/key/" without case: key "name" in ".../name/Front%20Door" gives
    // "Front Door", and key "location" in ".../location/city/Paris" gives "city · Paris".
    const QString needle = QLatin1Char('/') + key + QLatin1Char('/');
    for (const QString &scope : scopes) {
        const qsizetype at = scope.indexOf(needle, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const std::optional<QString> decoded = percentDecoded(scope.mid(at + needle.size()));
        // Only the first scope that contains the key is read; if it fails to decode, later scopes
        // are not tried.
        if (!decoded)
            return std::nullopt;
        QString value = *decoded;
        value.replace(QLatin1Char('/'), QStringLiteral(" \u00B7 "));
        return value;
    }
    return std::nullopt;
}
