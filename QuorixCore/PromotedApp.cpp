/*
 * Gives a promoted app's plain and click links for each destination, matches bundle identifiers,
 * and converts the app to and from JSON. link and clickLink share one selector over three parallel
 * members, and both return references into the app itself. fromJson reads every field through one
 * reader and refuses the app when any read fails. toJson always writes the five required fields
 * and hands each optional one to insertOptional.
 */
#include "QuorixCore/PromotedApp.h"

#include "QuorixCore/QuorixJsonReader.h"

namespace {

// The result is a reference to one of the arguments, so it is valid only while the app whose
// members were passed is alive. Every destination other than the first two leads to website.
const std::optional<QuorixLink> &chooseLink(OurAppDestination destination, const std::optional<QuorixLink> &appStore,
                                            const std::optional<QuorixLink> &testFlight,
                                            const std::optional<QuorixLink> &website)
{
    switch (destination) {
    case OurAppDestination::appStore:
        return appStore;
    case OurAppDestination::testFlight:
        return testFlight;
    case OurAppDestination::website:
        break;
    }
    return website;
}

} // namespace

const std::optional<QuorixLink> &PromotedApp::link(OurAppDestination destination) const
{
    return chooseLink(destination, appStoreURL, testflightURL, websiteURL);
}

const std::optional<QuorixLink> &PromotedApp::clickLink(OurAppDestination destination) const
{
    return chooseLink(destination, appStoreClickURL, testflightClickURL, websiteClickURL);
}

const std::optional<QuorixLink> &PromotedApp::primaryLink() const
{
    // Only presence is tested: an App Store link that isLinkUsable would refuse still wins here,
    // unlike in OurApps::actions.
    if (appStoreURL)
        return appStoreURL;
    if (testflightURL)
        return testflightURL;
    return websiteURL;
}

bool PromotedApp::matches(const std::optional<QString> &otherBundleID) const
{
    // An empty other identifier never matches, even an app whose bundleID is also empty.
    if (!otherBundleID || otherBundleID->isEmpty() || !bundleID)
        return false;
    return *bundleID == *otherBundleID;
}

std::optional<PromotedApp> PromotedApp::fromJson(const QJsonObject &object)
{
    QuorixJsonReader reader(object);
    // Aggregate initialization follows member declaration order, so this list must keep the
    // struct's field order, bundleID included in the middle; reordering it would put values into
    // the wrong members or stop compiling.
    PromotedApp app{
        reader.requiredString(QStringLiteral("id")),
        reader.requiredString(QStringLiteral("project")),
        reader.requiredString(QStringLiteral("name")),
        reader.requiredString(QStringLiteral("shortDescription")),
        reader.requiredStringArray(QStringLiteral("platforms")),
        reader.optionalLink(QStringLiteral("iconURL")),
        reader.optionalLink(QStringLiteral("headerURL")),
        reader.optionalLink(QStringLiteral("appStoreURL")),
        reader.optionalLink(QStringLiteral("testflightURL")),
        reader.optionalLink(QStringLiteral("websiteURL")),
        reader.optionalString(QStringLiteral("bundleID")),
        reader.optionalLink(QStringLiteral("appStoreClickURL")),
        reader.optionalLink(QStringLiteral("testflightClickURL")),
        reader.optionalLink(QStringLiteral("websiteClickURL")),
    };
    // One failed read anywhere makes the whole app unreadable rather than partly filled.
    if (!reader.ok())
        return std::nullopt;
    return app;
}

std::optional<PromotedApp> PromotedApp::decode(const QByteArray &json)
{
    return QuorixJson::decode<PromotedApp>(json);
}

QJsonObject PromotedApp::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("project"), project},
        {QStringLiteral("name"), name},
        {QStringLiteral("shortDescription"), shortDescription},
        {QStringLiteral("platforms"), QJsonArray::fromStringList(platforms)},
    };
    QuorixJson::insertOptional(object, QStringLiteral("iconURL"), iconURL);
    QuorixJson::insertOptional(object, QStringLiteral("headerURL"), headerURL);
    QuorixJson::insertOptional(object, QStringLiteral("appStoreURL"), appStoreURL);
    QuorixJson::insertOptional(object, QStringLiteral("testflightURL"), testflightURL);
    QuorixJson::insertOptional(object, QStringLiteral("websiteURL"), websiteURL);
    QuorixJson::insertOptional(object, QStringLiteral("bundleID"), bundleID);
    QuorixJson::insertOptional(object, QStringLiteral("appStoreClickURL"), appStoreClickURL);
    QuorixJson::insertOptional(object, QStringLiteral("testflightClickURL"), testflightClickURL);
    QuorixJson::insertOptional(object, QStringLiteral("websiteClickURL"), websiteClickURL);
    return object;
}

QByteArray PromotedApp::encode() const
{
    return QuorixJson::encode(toJson());
}
