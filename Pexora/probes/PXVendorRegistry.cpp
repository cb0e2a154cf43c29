/*
 * Maps a hardware address to a vendor name by matching its leading hex digits against a JSON
 * object of prefixes to names. vendorForMAC() rejects addresses with fewer than six hex digits,
 * loads the bundled registry once through a function-local static, and passes it to lookup(),
 * which tries the longest prefix first.
 */
#include "Pexora/probes/PXVendorRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString hexDigits(const QString &mac)
{
    QString digits;
    digits.reserve(mac.size());
    // Separators and other characters are dropped and letters are upper-cased, so "00:1a:2B" and
    // "001A2B" give the same digits.
    for (QChar c : mac) {
        const QChar u = c.toUpper();
        if ((u >= QLatin1Char('0') && u <= QLatin1Char('9')) || (u >= QLatin1Char('A') && u <= QLatin1Char('F')))
            digits.append(u);
    }
    return digits;
}

} // namespace

QString PXVendorRegistry::resourcePath()
{
    return QStringLiteral(":/Pexora/Resources/OUIRegistry.json");
}

QHash<QString, QString> PXVendorRegistry::load(const QString &path)
{
    QHash<QString, QString> registry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return registry;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return registry;
    const QJsonObject object = doc.object();
    registry.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The whole file must be texts to texts; anything else leaves the registry empty.
        if (!it.value().isString())
            return {};
        registry.insert(it.key(), it.value().toString());
    }
    return registry;
}

QString PXVendorRegistry::lookup(const QHash<QString, QString> &registry, const QString &macAddress)
{
    if (macAddress.isNull())
        return {};
    const QString digits = hexDigits(macAddress);
    // The longest block is tried first, so a 9-digit entry wins over the 6-digit block that
    // contains it. A length longer than the digits is skipped.
    for (int length : {9, 7, 6}) {
        if (digits.size() < length)
            continue;
        auto it = registry.constFind(digits.left(length));
        if (it != registry.constEnd())
            return it.value();
    }
    return {};
}

QString PXVendorRegistry::vendorForMAC(const QString &macAddress)
{
    if (macAddress.isNull() || hexDigits(macAddress).size() < 6)
        return {};
    static const QHash<QString, QString> registry = load(resourcePath());
    return lookup(registry, macAddress);
}
