/*
 * Tests PXCrypto::loadOrCreateInstallID, which finds or makes the install identity: a keychain
 * item whose account is the identity prefix plus the base64 SHA-256 of the ID, holding JSON with
 * uniqueId and uniqueKey. Helpers list, read and clear the prefixed items through a KeychainCalls
 * value, so the same checks run on the real Secret Service and on FakeKeychain, whose status
 * fields force read or list failures. init clears every prefixed item so each test starts with no
 * identity; the tests then cover creation and reuse, unrelated items, two valid records, malformed
 * records, and failing reads and listings.
 */
#include "FakeKeychain.h"

#include "Pexora/account/PXAccount.h"
#include "Pexora/account/PXCrypto.h"
#include "Pexora/probes/PXStringDigest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

namespace {

const QString kPrefix = QString::fromLatin1(PXCrypto::identityPrefix);

// An error becomes an empty string, so a failed lookup shows up as a QCOMPARE mismatch instead of
// an exception from std::get.
QString idOf(const PXCrypto::Result<QString> &result)
{
    const QString *id = std::get_if<QString>(&result);
    return id ? *id : QString();
}

// Lists without a service or account and ignores the returned status; sorting makes comparisons
// independent of the keychain's order.
QStringList identityAccounts(const KeychainCalls &calls)
{
    QList<KeychainItemAttributes> items;
    calls.list(std::nullopt, std::nullopt, &items);
    QStringList out;
    for (const KeychainItemAttributes &item : items)
        if (item.account.startsWith(kPrefix))
            out << item.account;
    out.sort();
    return out;
}

// Yields nullopt both when no item exists and when the read fails, since the status is ignored.
std::optional<QByteArray> dataOf(const KeychainCalls &calls, const QString &account)
{
    std::optional<QByteArray> data;
    calls.copyMatching(KeychainQuery{std::nullopt, account}, &data);
    return data;
}

// Removes only items under the identity prefix; anything else in the keychain stays.
void clearIdentities(const KeychainCalls &calls)
{
    for (const QString &account : identityAccounts(calls))
        calls.remove(KeychainQuery{std::nullopt, account});
}

// A well-formed record whose key is derived from its ID the same way a created identity's is.
PXCrypto::Account record(const QString &id)
{
    return PXCrypto::Account{id, PXCrypto::keyFor(id)};
}

} // namespace

// The install identity, on the Secret Service of the test (a private one) and on an in-memory
// keychain for the failures a real one cannot be made to show.
class tst_PXCrypto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { clearIdentities(m_real); }
    void createdOnceAndStable();
    void otherItemsIgnored();
    void oldestOfTwoWins();
    void brokenItems_data();
    void brokenItems();
    void readFailureFallsBack();
    void listingRefused();

private:
    KeychainCalls m_real = KeychainCalls::secretService();
};

// The ID must be an uppercase-hex UUID. A SHA-256 digest is 32 bytes, which base64 turns into 44
// characters (11 groups of 4, padding included), hence prefix length plus 44.
void tst_PXCrypto::createdOnceAndStable()
{
    const QString id = idOf(PXCrypto::loadOrCreateInstallID(m_real));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                .match(id)
                .hasMatch());
    const QStringList accounts = identityAccounts(m_real);
    QCOMPARE(accounts.size(), 1);
    QCOMPARE(accounts[0], kPrefix + *sha256Base64(id));
    QCOMPARE(accounts[0].size(), kPrefix.size() + 44);
    QCOMPARE(PXCrypto::Account::decode(*dataOf(m_real, accounts[0])), std::optional(PXCrypto::Account{id, accounts[0]}));
    const QJsonObject json = QJsonDocument::fromJson(*dataOf(m_real, accounts[0])).object();
    // QJsonObject::keys returns keys in sorted order, so the record must hold exactly these two
    // keys.
    QCOMPARE(json.keys(), (QStringList{QStringLiteral("uniqueId"), QStringLiteral("uniqueKey")}));

    // Later lookups (each as a new launch would make it) find the same identity and write nothing.
    QStringList calls;
    // A copy of m_real whose add and remove also record their names; every other call goes
    // straight to the real service.
    KeychainCalls counting = m_real;
    counting.add = [&](const KeychainQuery &q, const QString &l, const QByteArray &d) {
        calls << QStringLiteral("add");
        return m_real.add(q, l, d);
    };
    counting.remove = [&](const KeychainQuery &q) {
        calls << QStringLiteral("remove");
        return m_real.remove(q);
    };
    QCOMPARE(idOf(PXCrypto::loadOrCreateInstallID(counting)), id);
    // A fresh secretService() finds the same ID, so the identity lives in the store, not in the
    // m_real value.
    QCOMPARE(idOf(PXCrypto::loadOrCreateInstallID(KeychainCalls::secretService())), id);
    QCOMPARE(calls, QStringList());
    QCOMPARE(identityAccounts(m_real).size(), 1);

    // The application's device description carries it unchanged.
    const DeviceDescription device = PXAccount::makeDeviceDescription(QStringLiteral("com.vornel.Pexora"), m_real);
    QCOMPARE(device.id, id);
    QVERIFY(device.locale.size() <= 40);
}

// An item with its own service and an account outside the prefix must be neither taken for an
// identity nor removed; it is deleted at the end because init clears only prefixed items.
void tst_PXCrypto::otherItemsIgnored()
{
    // The stored account and the framework's device identifier live beside the identity.
    QCOMPARE(m_real.add(KeychainQuery{QStringLiteral("com.vornel.Pexora.account"), QStringLiteral("session")},
                        QStringLiteral("Account"), QByteArray("{}")),
             KeychainStatusCode::success);
    const QString id = idOf(PXCrypto::loadOrCreateInstallID(m_real));
    QVERIFY(!id.isEmpty());
    QCOMPARE(identityAccounts(m_real).size(), 1);
    QCOMPARE(dataOf(m_real, QStringLiteral("session")), std::optional<QByteArray>("{}"));
    m_real.remove(KeychainQuery{QStringLiteral("com.vornel.Pexora.account"), QStringLiteral("session")});
}

// In the first round the record with the smaller ID is added first and wins; in the second the
// larger one is added first and wins. So the winner is the earlier-created item, not the one whose
// ID sorts first, and the other item is removed.
void tst_PXCrypto::oldestOfTwoWins()
{
    // Two valid records, made a second apart so the store's creation times tell them apart.
    const PXCrypto::Account older = record(QStringLiteral("0000AAAA-0000-4000-8000-000000000001"));
    const PXCrypto::Account newer = record(QStringLiteral("FFFFBBBB-0000-4000-8000-000000000002"));
    QCOMPARE(PXCrypto::add(m_real, older), std::nullopt);
    // Over a second, so the two items' creation times differ.
    QThread::msleep(1100);
    QCOMPARE(PXCrypto::add(m_real, newer), std::nullopt);
    QCOMPARE(idOf(PXCrypto::loadOrCreateInstallID(m_real)), older.uniqueId);
    QCOMPARE(identityAccounts(m_real), QStringList{older.uniqueKey});

    // The same with the roles swapped in the keychain's own order.
    clearIdentities(m_real);
    QCOMPARE(PXCrypto::add(m_real, newer), std::nullopt);
    QThread::msleep(1100);
    QCOMPARE(PXCrypto::add(m_real, older), std::nullopt);
    QCOMPARE(idOf(PXCrypto::loadOrCreateInstallID(m_real)), newer.uniqueId);
    QCOMPARE(identityAccounts(m_real), QStringList{newer.uniqueKey});
}

void tst_PXCrypto::brokenItems_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("kept");
    // Text that is not JSON is skipped but kept. A valid record stored under an account other than
    // its own uniqueKey is removed.
    QTest::newRow("not JSON: skipped and kept") << QByteArray("not json") << true;
    QTest::newRow("names another key: removed")
        << record(QStringLiteral("11111111-0000-4000-8000-000000000000")).encode() << false;
}

void tst_PXCrypto::brokenItems()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, kept);
    const QString brokenKey = kPrefix + QStringLiteral("broken");
    QCOMPARE(m_real.add(KeychainQuery{std::nullopt, brokenKey}, QString(), data), KeychainStatusCode::success);
    // Whatever else happens to the broken item, the lookup must still end with an identity whose
    // own item exists.
    const QString id = idOf(PXCrypto::loadOrCreateInstallID(m_real));
    QVERIFY(!id.isEmpty());
    QStringList expected{PXCrypto::keyFor(id)};
    if (kept)
        expected << brokenKey;
    // Sorted to match identityAccounts, which sorts its result.
    expected.sort();
    QCOMPARE(identityAccounts(m_real), expected);
}

// The stored item is present, but every read of it fails on the fake keychain.
void tst_PXCrypto::readFailureFallsBack()
{
    // A stored identity that cannot be read fails the lookup: no second identity is made.
    auto fake = std::make_shared<FakeKeychain>();
    const PXCrypto::Account stored = record(QStringLiteral("22222222-0000-4000-8000-000000000000"));
    fake->put(QString(), stored.uniqueKey, QString(), stored.encode());
    fake->copyStatus = KeychainStatusCode::serviceFailure;
    const KeychainCalls calls = FakeKeychain::callsOf(fake);
    const PXCrypto::Result<QString> result = PXCrypto::loadOrCreateInstallID(calls);
    QVERIFY(std::holds_alternative<PXCrypto::Error>(result));
    // The error text carries the keychain read failure, and no add was tried, so no second
    // identity was written.
    QVERIFY(std::get<PXCrypto::Error>(result).description().startsWith(QStringLiteral("Failed because: Keychain read failed: ")));
    QVERIFY(!fake->calls().contains(QStringLiteral("add")));

    // The application then describes this computer with the framework's identifier.
    const DeviceDescription device = PXAccount::makeDeviceDescription(QStringLiteral("com.vornel.Pexora"), calls);
    // The fallback ID has 43 characters, unlike the 36-character install ID.
    QCOMPARE(device.id.size(), 43);
    QVERIFY(device.id != stored.uniqueId);
    // Either nothing was added, or nothing was added under the fallback ID's identity key.
    QVERIFY(!fake->calls().contains(QStringLiteral("add")) || !fake->item(QString(), PXCrypto::keyFor(device.id)));

    // Once the item reads again, it is the identity.
    fake->copyStatus.reset();
    QCOMPARE(idOf(PXCrypto::loadOrCreateInstallID(calls)), stored.uniqueId);
}

// When listing is refused, the lookup fails at once: list is the only call made, so nothing is
// read or added.
void tst_PXCrypto::listingRefused()
{
    auto fake = std::make_shared<FakeKeychain>();
    fake->listStatus = KeychainStatusCode::noUsableKeychain;
    const PXCrypto::Result<QString> result = PXCrypto::loadOrCreateInstallID(FakeKeychain::callsOf(fake));
    QVERIFY(std::holds_alternative<PXCrypto::Error>(result));
    QCOMPARE(fake->calls(), QStringList{QStringLiteral("list")});
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_PXCrypto)
#include "tst_PXCrypto.moc"
