/*
 * Builds the application's single account holder and wires the framework's account side together.
 * The constructor resolves each part of the environment to the injected value or a default. It
 * then moves an earlier sign-in, kept in older settings keys and an older keychain item, into the
 * account store. Last, it creates the account model and the promoted-apps model over one client
 * and one shared settings object. The carry-over must run before the model exists so the model's
 * launch restore finds the carried account. The device description prefers the install identity
 * and falls back to the framework's own device identity.
 */
#include "Pexora/account/PXAccount.h"

#include "Pexora/account/PXAccountLog.h"
#include "QuorixAccount/KeychainAccountStore.h"
#include "QuorixCore/BundleInformation.h"
#include "QuorixCore/ClientIdentity.h"
#include "QuorixCore/QuorixToken.h"
#include "QuorixCore/SafeLoggable.h"
#include "QuorixDevice/DeviceIdentity.h"
#include "QuorixDevice/NetworkConnectivity.h"
#include "QuorixPromo/PromoModel.h"
#include "QuorixTransport/NetworkTransport.h"

namespace {

// Settings keys an earlier sign-in was kept under; carryOverEarlierSignIn reads them and, once the
// store is settled, removes all four.
const QString kHasSignedIn = QStringLiteral("hasSignedInWithApple");
const QString kUserID = QStringLiteral("appleUserID");
const QString kEmail = QStringLiteral("appleEmail");
const QString kFullName = QStringLiteral("appleFullName");

// Maps an empty text to no value, so an account with an empty e-mail or name reports none instead
// of an empty string.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Bundle information with nothing in it: the identity then reads as empty texts.
class EmptyBundle final : public BundleInformation
{
public:
    // No identifier here makes the constructor use fallbackBundleID for the device description.
    std::optional<QString> bundleIdentifier() const override { return std::nullopt; }
    QVariant infoValue(const QString &) const override { return {}; }
};

} // namespace

PXAccount &PXAccount::shared()
{
    // Never destroyed: the models live until the process ends, past any orderly teardown.
    static PXAccount *instance = new PXAccount(Environment{});
    return *instance;
}

PXAccount::PXAccount(Environment environment, QObject *parent) : QObject(parent)
{
    // The bundle falls back in three steps: the injected one, the main bundle, then an empty one.
    // After these lines the pointer is never null when dereferenced below.
    std::shared_ptr<const BundleInformation> bundle = environment.bundle ? environment.bundle : BundleInformation::main();
    if (!bundle)
        bundle = std::make_shared<EmptyBundle>();
    // Kept as a member so the settings outlive both models, which the destructor body deletes
    // before members are released.
    m_defaults = environment.defaults ? environment.defaults : std::make_shared<QSettings>();

    // In this order: the carry-over before the model exists, so its launch restore already sees a
    // carried-over account.
    auto store = std::make_shared<KeychainAccountStore>(keychainServices().account, QStringLiteral("Account"),
                                                        environment.keychain);
    // Failures are only logged inside the carry-over; they never stop construction.
    carryOverEarlierSignIn(*store, *m_defaults, earlierSignInItem(environment.keychain));

    std::shared_ptr<NetworkConnectivity> connectivity =
        environment.connectivity ? environment.connectivity : std::make_shared<NetworkConnectivity>();
    // Without an injected configuration, the production service is used with this app's project ID
    // and callback scheme.
    const QuorixConfiguration configuration = environment.configuration.value_or(QuorixConfiguration{
        QString::fromLatin1(projectID), QuorixConfiguration::productionBaseURL(), QString::fromLatin1(callbackScheme)});
    const ClientIdentity identity = ClientIdentity::fromBundle(*bundle);
    std::shared_ptr<QuorixTransport> transport =
        environment.transport ? environment.transport : std::make_shared<NetworkTransport>();
    // The client asks the shared connectivity monitor on each call whether the network is online;
    // the same monitor reaches the model through its options, so both read one state.
    QuorixClient client(configuration, identity, transport, [connectivity] { return connectivity->isOnline(); });

    const QString bundleID = bundle->bundleIdentifier().value_or(QString::fromLatin1(fallbackBundleID));
    // Injected options win. Only a missing device or app name is filled in, while connectivity is
    // always replaced by the shared monitor.
    AccountModel::Options options = std::move(environment.modelOptions);
    if (!options.device)
        options.device = makeDeviceDescription(bundleID, environment.keychain);
    options.connectivity = connectivity;
    if (!options.appName)
        options.appName = QStringLiteral("Pexora");

    // Both models are children of this holder and share one client. The promoted-apps model caches
    // under promoCacheKey in the shared settings.
    m_model = new AccountModel(client, store, m_defaults, storage(), std::move(options), this);
    m_ourApps = new PromoModel(client, m_defaults.get(), QString::fromLatin1(promoCacheKey), false, this);
}

PXAccount::~PXAccount()
{
    // The promoted-apps model borrows the settings; it goes first.
    delete m_ourApps;
    // Deleting here rather than leaving it to QObject's child cleanup makes both models go before
    // the member settings pointer is released.
    delete m_model;
}

std::optional<QString> PXAccount::accountEmail() const
{
    const std::optional<StoredAccount> &account = m_model->account();
    // With no account, or an empty e-mail, the result is none; the view then falls back to the
    // next title text.
    return account ? nonEmpty(account->email) : std::nullopt;
}

std::optional<QString> PXAccount::accountName() const
{
    const std::optional<StoredAccount> &account = m_model->account();
    // Same rule as the e-mail: an empty name counts as absent.
    return account ? nonEmpty(account->name) : std::nullopt;
}

AccountModel::KeychainServices PXAccount::keychainServices()
{
    // The store built in the constructor reads keychainServices().account, so this prefix decides
    // which keychain entries hold the account.
    return AccountModel::KeychainServices::withPrefix(QStringLiteral("com.vornel.Pexora"));
}

AccountModel::Storage PXAccount::storage()
{
    return AccountModel::Storage::withPrefix(QStringLiteral("Pexora"));
}

KeychainItem PXAccount::earlierSignInItem(const KeychainCalls &calls)
{
    // Service, account and label of the item where the earlier version kept only the user ID.
    return KeychainItem(QStringLiteral("Pexora"), QStringLiteral("appleUserID"), QStringLiteral("Pexora"), calls);
}

// Returns at once when nothing earlier exists. Otherwise it saves only into an empty store, so an
// account already in the store wins. The old item and keys are cleared only after the store was
// read and any save succeeded, so a failed load or save is retried on the next launch.
void PXAccount::carryOverEarlierSignIn(AccountStore &store, QSettings &defaults, const KeychainItem &earlierItem)
{
    std::optional<QString> keychainUserID;
    const KeychainRead read = earlierItem.read();
    if (read.data) {
        // fromUtf8 replaces invalid bytes, so re-encoding differs from the stored bytes and the
        // value is dropped.
        const QString text = QString::fromUtf8(*read.data);
        // Only bytes that are UTF-8 name a user.
        if (text.toUtf8() == *read.data)
            keychainUserID = text;
    }
    // Nothing to carry and nothing to clear: no readable item and neither key set.
    if (!keychainUserID && !defaults.contains(kUserID) && !defaults.contains(kHasSignedIn))
        return;

    const AccountStore::Load existing = store.load();
    if (existing.failure) {
        qCWarning(lcPXAccount).noquote() << "The earlier sign-in could not be carried over yet because,"
                                         << safeDescription(*existing.failure);
        return;
    }
    // A stored account is kept as it is; the earlier sign-in is then only cleared.
    if (!existing.account) {
        // A candidate can be absent even here, e.g. hasSignedIn set to false and no keychain item;
        // the old data is still cleared below.
        if (const std::optional<StoredAccount> candidate = earlierSignInAccount(defaults, keychainUserID)) {
            if (const std::optional<KeychainFailure> failure = store.save(candidate)) {
                qCWarning(lcPXAccount).noquote() << "The earlier sign-in could not be carried over yet because,"
                                                 << safeDescription(*failure);
                return;
            }
            // Only the first eight characters of the hashed account ID reach the log.
            qCInfo(lcPXAccount).noquote() << "Carried over the earlier sign-in of account"
                                          << candidate->accountID.left(8);
        }
    }
    // A failed removal of the old item is not worth keeping the keys for.
    earlierItem.write(std::nullopt);
    // All four keys go together; e-mail and name are only read alongside the user ID.
    for (const QString &key : {kHasSignedIn, kUserID, kEmail, kFullName})
        defaults.remove(key);
    // Writes the removals to permanent storage now rather than at a later automatic save.
    defaults.sync();
}

// The settings win over the keychain. Their user ID is used only when hasSignedIn is true and the
// ID is not empty, and only then are e-mail and name copied, since the keychain item carries just
// the ID.
std::optional<StoredAccount> PXAccount::earlierSignInAccount(const QSettings &defaults,
                                                             const std::optional<QString> &keychainUserID)
{
    QString userID;
    bool fromDefaults = false;
    if (defaults.value(kHasSignedIn).toBool() && !defaults.value(kUserID).toString().isEmpty()) {
        userID = defaults.value(kUserID).toString();
        fromDefaults = true;
    } else if (keychainUserID && !keychainUserID->isEmpty()) {
        userID = *keychainUserID;
    } else {
        return std::nullopt;
    }
    StoredAccount account;
    // The account ID is the base64url SHA-256 of "apple:" plus the user ID, so a user ID "abc"
    // hashes "apple:abc". The same earlier user always maps to the same account ID.
    account.accountID = QuorixToken::sha256Base64URL(QStringLiteral("apple:") + userID);
    account.appleUserID = userID;
    if (fromDefaults) {
        account.email = defaults.value(kEmail).toString();
        account.name = defaults.value(kFullName).toString();
    }
    return account;
}

DeviceDescription PXAccount::makeDeviceDescription(const QString &bundleID, const KeychainCalls &keychain)
{
    // Reads the install ID from the keychain, or creates it there.
    const PXCrypto::Result<QString> installID = PXCrypto::loadOrCreateInstallID(keychain);
    if (const PXCrypto::Error *error = std::get_if<PXCrypto::Error>(&installID)) {
        // The line names neither identifier nor key: the framework's own identifier stands in
        // for this launch, and the next launch reads the identity again.
        Q_UNUSED(error);
        qCWarning(lcPXAccount) << "The install identity is unavailable; using the device identifier for this launch";
        DeviceIdentity::Sources sources;
        sources.keychain = keychain;
        // The keychain is passed on so the framework's device identity can use it as a source.
        return DeviceIdentity::current(bundleID, sources);
    }
    // The identifier is the install ID; model, OS version and locale come from DeviceIdentity, as
    // in the fallback.
    return DeviceDescription{std::get<QString>(installID), DeviceIdentity::model(), DeviceIdentity::osVersion(),
                             DeviceIdentity::localeIdentifier()};
}
