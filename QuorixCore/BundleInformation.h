#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// What the framework reads of the application's bundle: its identifier and the values of its
// information list. The application hands its own bundle information through this interface, so
// the framework never depends on the application.
class BundleInformation
{
public:
    virtual ~BundleInformation() = default;

    // The bundle identifier; none when the bundle has none.
    virtual std::optional<QString> bundleIdentifier() const = 0;
    // The raw value under `key` in the information list; an invalid QVariant when the key is
    // absent. Values keep their own type (a number stays a number).
    virtual QVariant infoValue(const QString &key) const = 0;

    // The process-wide main bundle. None until the application installs one; then the logger's
    // default subsystem falls back to the framework's own.
    static std::shared_ptr<const BundleInformation> main();
    static void setMain(std::shared_ptr<const BundleInformation> bundle);
};
