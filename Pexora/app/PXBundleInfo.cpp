/*
 * Loads the bundle information once from the compiled-in JSON resource into a map and answers
 * lookups as text. A missing or unreadable resource leaves the map empty, so every lookup then
 * returns an empty text.
 */
#include "Pexora/app/PXBundleInfo.h"

#include "Pexora/app/PXAppLog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

const PXBundleInfo &PXBundleInfo::main()
{
    // Built on the first call and kept for the whole run; the language makes this initialisation
    // thread-safe.
    static const PXBundleInfo info = [] {
        QFile file(QStringLiteral(":/pexora/bundle/Info.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcApp) << "bundle information missing";
            return PXBundleInfo();
        }
        return fromJson(file.readAll());
    }();
    return info;
}

PXBundleInfo PXBundleInfo::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Valid JSON that is not an object, such as an array, is rejected too, because only an object
    // has keys.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcApp) << "bundle information unreadable:" << error.errorString();
        return PXBundleInfo();
    }
    return PXBundleInfo(document.object().toVariantMap());
}

PXBundleInfo::PXBundleInfo(QVariantMap values) : m_values(std::move(values)) {}

QString PXBundleInfo::value(const char *key) const
{
    return m_values.value(QString::fromLatin1(key)).toString();
}

bool PXBundleInfo::contains(const char *key) const
{
    return m_values.contains(QString::fromLatin1(key));
}

QString PXBundleInfo::displayName() const
{
    const QString display = value(displayNameKey);
    // An empty display name, whether stored or absent, falls back to the name.
    return display.isEmpty() ? value(nameKey) : display;
}
