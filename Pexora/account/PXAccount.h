#pragma once

#include "Pexora/account/PXCrypto.h"
#include "QuorixAccount/AccountModel.h"
#include "QuorixCore/DeviceDescription.h"
#include "QuorixCore/QuorixConfiguration.h"
#include "QuorixDevice/KeychainCalls.h"
#include "QuorixDevice/KeychainItem.h"

#include <QObject>
#include <QSettings>

#include <memory>
#include <optional>

class BundleInformation;
class NetworkConnectivity;
class PromoModel;
class QuorixTransport;

// The application's one holder of the framework's account side: it configures the account model
// once (service, identity, transport, store, defaults keys, device and name), carries an earlier
// version's sign-in over into the store while doing so, and holds the promoted-apps model. Every
// screen reaches both models through PXAccount::shared(). Main thread.
class PXAccount : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *projectID = "pexora";
    static constexpr const char *callbackScheme = "com.vornel.pexora";
    static constexpr const char *fallbackBundleID = "com.vornel.Pexora";
    static constexpr const char *promoCacheKey = "Quorix.otherApps";

    // What the singleton is built from; tests replace parts.
    struct Environment {
        // The main bundle; none: BundleInformation::main().
        std::shared_ptr<const BundleInformation> bundle;
        // None: the application's standard settings.
        std::shared_ptr<QSettings> defaults;
        KeychainCalls keychain = KeychainCalls::secretService();
        // None: the production service (no service when the build names none).
        std::optional<QuorixConfiguration> configuration;
        // None: the network transport.
        std::shared_ptr<QuorixTransport> transport;
        // None: a new monitor of this computer's network path.
        std::shared_ptr<NetworkConnectivity> connectivity;
        AccountModel::Options modelOptions;
    };

    // Built on first use, once; lives until the process ends. Runs the carry-over, the install
    // identity lookup and the launch restore before it returns; starts nothing.
    static PXAccount &shared();

    explicit PXAccount(Environment environment, QObject *parent = nullptr);
    ~PXAccount() override;

    AccountModel &model() const { return *m_model; }
    PromoModel &ourApps() const { return *m_ourApps; }
    QSettings &defaults() const { return *m_defaults; }

    // The account's e-mail and name when present and not empty.
    std::optional<QString> accountEmail() const;
    std::optional<QString> accountName() const;

    static AccountModel::KeychainServices keychainServices();
    static AccountModel::Storage storage();
    // The earlier version's keychain item: service "Pexora", account "appleUserID".
    static KeychainItem earlierSignInItem(const KeychainCalls &calls = KeychainCalls::secretService());

    // Moves an earlier version's sign-in into the store, once; never fails. What it cannot do now
    // stays in place for the next launch.
    static void carryOverEarlierSignIn(AccountStore &store, QSettings &defaults, const KeychainItem &earlierItem);
    // The account an earlier sign-in names: needing sign-in again (empty token); none when it names
    // no user.
    static std::optional<StoredAccount> earlierSignInAccount(const QSettings &defaults,
                                                             const std::optional<QString> &keychainUserID);
    // This computer with the install identity as its identifier; the framework's own description
    // when the identity cannot be read or made.
    static DeviceDescription makeDeviceDescription(const QString &bundleID,
                                                   const KeychainCalls &keychain = KeychainCalls::secretService());

private:
    std::shared_ptr<QSettings> m_defaults;
    AccountModel *m_model = nullptr;
    PromoModel *m_ourApps = nullptr;
};
