/*
 * Tests how PXAccount carries an earlier version's Apple sign-in, kept as four settings keys plus
 * a keychain item, into the account store, and what the singleton built on the same settings and
 * keychain shows. init resets the settings file and empties both the earlier-sign-in item and the
 * account store on the real Secret Service, so each test starts clean; write then stages one
 * Earlier case. carryOver runs the carry-over twice to show the old data is gone and a second run
 * changes nothing, while the other tests cover an occupied store, an unreadable store and the full
 * construction.
 */
#include "FakeKeychain.h"

#include "Pexora/account/PXAccount.h"
#include "QuorixAccount/InMemoryAccountStore.h"
#include "QuorixAccount/KeychainAccountStore.h"
#include "QuorixCore/DictionaryBundleInformation.h"
#include "QuorixCore/QuorixToken.h"
#include "QuorixPromo/PromoModel.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// One piece of earlier sign-in state per field; an empty optional means that piece is not written
// at all, which differs from writing an empty value, as the empty-user row shows.
struct Earlier {
    std::optional<bool> hasSignedIn;
    std::optional<QString> userID;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QByteArray> keychainUserID;
};

// The account the carry-over should build: its ID is the base64url SHA-256 of "apple:" followed by
// the user ID, computed with the same helper, so the tests check the derivation rather than a
// fixed string. No token is set.
StoredAccount expectedAccount(const QString &userID, const QString &email = {}, const QString &name = {})
{
    StoredAccount account;
    account.accountID = QuorixToken::sha256Base64URL(QStringLiteral("apple:") + userID);
    account.appleUserID = userID;
    account.email = email;
    account.name = name;
    return account;
}

} // namespace

// Needed so QTest data columns and QFETCH can carry Earlier values.
Q_DECLARE_METATYPE(Earlier)

// The account singleton: the carry-over of an earlier version's sign-in on the Secret Service of
// the test, and the singleton built on it.
class tst_PXAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void carryOver_data();
    void carryOver();
    void storeAlreadyHoldsAnAccount();
    void unreadableStoreKeepsEverything();
    void singletonBuildsTheModels();

private:
    void write(const Earlier &earlier);
    // Shared, because singletonBuildsTheModels hands the same settings to PXAccount::Environment.
    std::shared_ptr<QSettings> m_defaults;
    // Lives for the whole test object, so the settings file persists from one test function to the
    // next.
    QTemporaryDir m_dir;
    // The real Secret Service calls; init empties the items the tests touch, so no test inherits
    // another's keychain state.
    KeychainCalls m_real = KeychainCalls::secretService();
};

void tst_PXAccount::init()
{
    // The file in m_dir survives from the previous test, hence the clear right after opening it.
    m_defaults = std::make_shared<QSettings>(m_dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    m_defaults->clear();
    // Writing nullopt removes the earlier-sign-in item, and saving nullopt empties the account
    // store.
    PXAccount::earlierSignInItem(m_real).write(std::nullopt);
    KeychainAccountStore(PXAccount::keychainServices().account, QStringLiteral("Account"), m_real).save(std::nullopt);
}

void tst_PXAccount::write(const Earlier &earlier)
{
    // Only the fields present are written, so an absent key and an empty value stay distinct
    // cases.
    if (earlier.hasSignedIn)
        m_defaults->setValue(QStringLiteral("hasSignedInWithApple"), *earlier.hasSignedIn);
    if (earlier.userID)
        m_defaults->setValue(QStringLiteral("appleUserID"), *earlier.userID);
    if (earlier.email)
        m_defaults->setValue(QStringLiteral("appleEmail"), *earlier.email);
    if (earlier.name)
        m_defaults->setValue(QStringLiteral("appleFullName"), *earlier.name);
    if (earlier.keychainUserID)
        QCOMPARE(PXAccount::earlierSignInItem(m_real).write(*earlier.keychainUserID), std::nullopt);
}

// Row one: the flag is true, so the settings' user 001.abc wins over the keychain's 001.kc and
// brings email and name. Row three: the flag is false, so the settings' user and email are ignored
// and the result is 001.kc with no email. The last row finds no usable user, so no account is
// made, yet the old data must still be removed.
void tst_PXAccount::carryOver_data()
{
    QTest::addColumn<Earlier>("earlier");
    QTest::addColumn<std::optional<StoredAccount>>("expected");
    QTest::newRow("defaults with user data")
        << Earlier{true, QStringLiteral("001.abc"), QStringLiteral("a@example.com"), QStringLiteral("Ann"), QByteArray("001.kc")}
        << std::optional(expectedAccount(QStringLiteral("001.abc"), QStringLiteral("a@example.com"), QStringLiteral("Ann")));
    QTest::newRow("keychain item only")
        << Earlier{{}, {}, {}, {}, QByteArray("001.kc")} << std::optional(expectedAccount(QStringLiteral("001.kc")));
    QTest::newRow("flag false: the keychain's user")
        << Earlier{false, QStringLiteral("001.abc"), QStringLiteral("a@example.com"), {}, QByteArray("001.kc")}
        << std::optional(expectedAccount(QStringLiteral("001.kc")));
    QTest::newRow("flag with an empty user: nothing, but removed")
        << Earlier{true, QString(), {}, {}, {}} << std::optional<StoredAccount>();
}

void tst_PXAccount::carryOver()
{
    QFETCH(Earlier, earlier);
    QFETCH(std::optional<StoredAccount>, expected);
    write(earlier);
    KeychainAccountStore store(PXAccount::keychainServices().account, QStringLiteral("Account"), m_real);
    // Both the store and the earlier item are on the real Secret Service here.
    PXAccount::carryOverEarlierSignIn(store, *m_defaults, PXAccount::earlierSignInItem(m_real));
    QCOMPARE(store.load().account, expected);
    // Every row, including the one that yields no account, must leave none of the four old keys
    // behind.
    for (const char *key : {"hasSignedInWithApple", "appleUserID", "appleEmail", "appleFullName"})
        QVERIFY2(!m_defaults->contains(QString::fromLatin1(key)), key);
    // A default KeychainRead means the earlier item no longer exists.
    QCOMPARE(PXAccount::earlierSignInItem(m_real).read(), KeychainRead{});
    // The next launch finds nothing to do.
    PXAccount::carryOverEarlierSignIn(store, *m_defaults, PXAccount::earlierSignInItem(m_real));
    QCOMPARE(store.load().account, expected);
}

// An account already in the store, token included, is kept as it is; the earlier data is removed
// all the same.
void tst_PXAccount::storeAlreadyHoldsAnAccount()
{
    write(Earlier{true, QStringLiteral("001.abc"), {}, {}, QByteArray("001.kc")});
    StoredAccount current = expectedAccount(QStringLiteral("001.new"));
    current.token = QStringLiteral("tok");
    KeychainAccountStore store(PXAccount::keychainServices().account, QStringLiteral("Account"), m_real);
    QCOMPARE(store.save(current), std::nullopt);
    PXAccount::carryOverEarlierSignIn(store, *m_defaults, PXAccount::earlierSignInItem(m_real));
    QCOMPARE(store.load().account, std::optional(current));
    QVERIFY(!m_defaults->contains(QStringLiteral("appleUserID")));
    QCOMPARE(PXAccount::earlierSignInItem(m_real).read(), KeychainRead{});
}

// When the store cannot be read, the carry-over leaves the settings and the earlier keychain item
// in place, so they remain for a later run.
void tst_PXAccount::unreadableStoreKeepsEverything()
{
    write(Earlier{true, QStringLiteral("001.abc"), {}, {}, QByteArray("001.kc")});
    auto fake = std::make_shared<FakeKeychain>();
    fake->copyStatus = KeychainStatusCode::serviceFailure;
    // Only the store uses the failing fake; the earlier item stays on the real keychain, so just
    // the store read fails.
    KeychainAccountStore store(PXAccount::keychainServices().account, QStringLiteral("Account"), FakeKeychain::callsOf(fake));
    PXAccount::carryOverEarlierSignIn(store, *m_defaults, PXAccount::earlierSignInItem(m_real));
    QVERIFY(m_defaults->contains(QStringLiteral("appleUserID")));
    QCOMPARE(PXAccount::earlierSignInItem(m_real).read().data, std::optional<QByteArray>("001.kc"));
}

// Settings with the flag, user 001.abc, an email and an empty name, and no earlier keychain item;
// the singleton carries these over while it is being built.
void tst_PXAccount::singletonBuildsTheModels()
{
    write(Earlier{true, QStringLiteral("001.abc"), QStringLiteral("a@example.com"), QString(), {}});
    PXAccount::Environment environment;
    environment.bundle = std::make_shared<DictionaryBundleInformation>(
        QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.vornel.Pexora")},
                    {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.0")},
                    {QStringLiteral("QuorixDistributionChannel"), QStringLiteral("direct")}});
    environment.defaults = m_defaults;
    environment.keychain = m_real;
    PXAccount account(environment);
    // The carried-over account is restored, needing sign-in again.
    QVERIFY(account.model().needsSignInAgain());
    QCOMPARE(account.accountEmail(), std::optional<QString>(QStringLiteral("a@example.com")));
    // The empty name that was written comes back as no name at all.
    QCOMPARE(account.accountName(), std::nullopt);
    QCOMPARE(account.model().appName(), QStringLiteral("Pexora"));
    // Thirty-six characters, the 8-4-4-4-12 form that tst_PXCrypto checks for the install
    // identity.
    QCOMPARE(account.model().device().id.size(), 36); // the install identity
    QCOMPARE(account.model().client().identity().version, QStringLiteral("1.0.0"));
    QCOMPARE(account.model().client().configuration().projectID, QStringLiteral("pexora"));
    QVERIFY(!account.model().isOnline()); // a monitor, not started yet
    QCOMPARE(account.ourApps().apps(), QList<PromotedApp>());
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_PXAccount)
#include "tst_PXAccount.moc"
