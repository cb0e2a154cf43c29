#pragma once

#include "QuorixCore/BundleInformation.h"

#include <QVariantMap>

// Bundle information held as an information-list dictionary; its identifier is the string under
// "CFBundleIdentifier". Useful for an application whose bundle information is a JSON object.
class DictionaryBundleInformation : public BundleInformation
{
public:
    static constexpr const char *identifierKey = "CFBundleIdentifier";

    DictionaryBundleInformation() = default;
    explicit DictionaryBundleInformation(QVariantMap values);

    std::optional<QString> bundleIdentifier() const override;
    QVariant infoValue(const QString &key) const override;

private:
    QVariantMap m_values;
};
