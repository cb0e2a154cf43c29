#pragma once

#include "QuorixCore/OurAppDestination.h"
#include "QuorixCore/QuorixLink.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One of the maker's apps in the promoted-apps list; its identity in lists is id.
struct PromotedApp
{
    QString id;
    QString project;
    QString name;
    QString shortDescription;
    // Held unchanged, known to any platform or not.
    QStringList platforms;
    std::optional<QuorixLink> iconURL;
    std::optional<QuorixLink> headerURL;
    std::optional<QuorixLink> appStoreURL;
    std::optional<QuorixLink> testflightURL;
    std::optional<QuorixLink> websiteURL;
    std::optional<QString> bundleID;
    std::optional<QuorixLink> appStoreClickURL;
    std::optional<QuorixLink> testflightClickURL;
    std::optional<QuorixLink> websiteClickURL;

    const std::optional<QuorixLink> &link(OurAppDestination destination) const;
    const std::optional<QuorixLink> &clickLink(OurAppDestination destination) const;
    // The App Store link, else TestFlight, else the website (which may be none too).
    const std::optional<QuorixLink> &primaryLink() const;
    // False for none or the empty text, false without a bundleID, else equality.
    bool matches(const std::optional<QString> &otherBundleID) const;

    static std::optional<PromotedApp> fromJson(const QJsonObject &object);
    static std::optional<PromotedApp> decode(const QByteArray &json);
    QJsonObject toJson() const;
    QByteArray encode() const;

    bool operator==(const PromotedApp &) const = default;
};
