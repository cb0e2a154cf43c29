/*
 * Answers bundle queries from a map of values that it owns.
 */
#include "QuorixCore/DictionaryBundleInformation.h"

DictionaryBundleInformation::DictionaryBundleInformation(QVariantMap values) : m_values(std::move(values)) {}

std::optional<QString> DictionaryBundleInformation::bundleIdentifier() const
{
    const QVariant value = infoValue(QString::fromLatin1(identifierKey));
    // A missing key gives an invalid QVariant, which fails this test like any non-string value, so
    // no identifier results.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QVariant DictionaryBundleInformation::infoValue(const QString &key) const
{
    return m_values.value(key);
}
