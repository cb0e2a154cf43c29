/*
 * Tests KeychainItem reads and writes against FakeKeychain, which holds items, records each call
 * made to it and answers with a status set per case; LogRecorder captures the log lines produced
 * meanwhile. Each data row sets up the fake through a Setup: whether an item already exists,
 * whether a found item comes back without bytes, and optional statuses forced on copy, update, add
 * and remove. Each row then checks the result, the exact call sequence, the exact log lines and
 * what the fake stores afterwards. failureTexts checks KeychainFailure equality, hashing and
 * texts.
 */
#include "FakeKeychain.h"

#include "QuorixCore/SafeLoggable.h"
#include "QuorixDevice/KeychainFailure.h"
#include "QuorixDevice/KeychainItem.h"

#include <QTest>

#include <unordered_set>

using namespace KeychainStatusCode;

namespace {

const QString service = QStringLiteral("com.vornel.Pexora.account");
const QString account = QStringLiteral("session");
const QString label = QStringLiteral("Account");

// Builds an expected log line as level, category and text, e.g. line("debug", "x") gives "debug
// quorix.keychain x".
QString line(const char *level, const QString &text)
{
    return QString::fromLatin1(level) + QStringLiteral(" quorix.keychain ") + text;
}

// Rows fill this positionally, so field order matters: Setup{false, false, {}, noUsableKeychain}
// forces only the update status. An empty status leaves the fake to answer normally.
struct Setup {
    bool stored = false;
    bool noBytes = false;
    std::optional<KeychainStatus> copy, update, add, remove;
};

} // namespace

// The QTest columns need these types registered as metatypes.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<KeychainStatus>)

class tst_KeychainItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
    void write_data();
    void write();
    void failureTexts();
};

void tst_KeychainItem::read_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<std::optional<QByteArray>>("data");
    QTest::addColumn<std::optional<KeychainStatus>>("failure");
    QTest::addColumn<QStringList>("log");

    const QString readLine = line("debug", QStringLiteral("Read session from the Secret Service keychain"));
    QTest::newRow("stored") << Setup{true} << std::optional<QByteArray>("bytes") << std::optional<KeychainStatus>()
                            << QStringList{readLine};
    // A found item without bytes gives neither data nor a failure, yet it logs the same line as a
    // normal read.
    QTest::newRow("found without bytes") << Setup{true, true} << std::optional<QByteArray>()
                                         << std::optional<KeychainStatus>() << QStringList{readLine};
    // A missing item is not a failure: the status -25300 (itemNotFound, as failureTexts shows)
    // only appears in a debug line.
    QTest::newRow("not found") << Setup{} << std::optional<QByteArray>() << std::optional<KeychainStatus>()
                               << QStringList{line("debug", QStringLiteral("No session in the Secret Service keychain OSStatus=-25300"))};
    // Both this status and noKeychainService below produce one shared notice line, and each is
    // returned as the failure.
    QTest::newRow("no usable keychain")
        << Setup{false, false, noUsableKeychain} << std::optional<QByteArray>()
        << std::optional<KeychainStatus>(noUsableKeychain)
        << QStringList{line("notice", QStringLiteral("No usable Secret Service found; nothing is kept for session"))};
    QTest::newRow("no keychain service")
        << Setup{false, false, noKeychainService} << std::optional<QByteArray>()
        << std::optional<KeychainStatus>(noKeychainService)
        << QStringList{line("notice", QStringLiteral("No usable Secret Service found; nothing is kept for session"))};
    // Any other status is returned and logged at error level, followed by the failure's safe
    // description.
    QTest::newRow("other failure")
        << Setup{true, false, serviceFailure} << std::optional<QByteArray>() << std::optional<KeychainStatus>(serviceFailure)
        << QStringList{line("error", QStringLiteral("Reading session from the Secret Service keychain failed Keychain OSStatus=-2070"))};
}

void tst_KeychainItem::read()
{
    QFETCH(Setup, setup);
    QFETCH(std::optional<QByteArray>, data);
    QFETCH(std::optional<KeychainStatus>, failure);
    QFETCH(QStringList, log);

    const auto fake = std::make_shared<FakeKeychain>();
    if (setup.stored)
        fake->put(service, account, label, "bytes");
    fake->noBytes = setup.noBytes;
    fake->copyStatus = setup.copy;
    // Its lines are compared whole, so any extra log line fails the row.
    const LogRecorder recorder;

    // The test keeps its own pointer to the fake, so calls and items can be inspected after the
    // KeychainItem is gone.
    const KeychainRead result = KeychainItem(service, account, label, FakeKeychain::callsOf(fake)).read();

    QCOMPARE(result.data, data);
    // Presence is compared first; the status is only dereferenced when a failure is expected.
    QCOMPARE(result.failure.has_value(), failure.has_value());
    if (failure)
        QCOMPARE(result.failure->status(), *failure);
    // Every read, whatever the outcome, makes exactly one copyMatching call.
    QCOMPARE(fake->calls(), QStringList{QStringLiteral("copyMatching")});
    QCOMPARE(recorder.lines(), log);
}

void tst_KeychainItem::write_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<std::optional<QByteArray>>("data");
    QTest::addColumn<std::optional<KeychainStatus>>("failure");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<std::optional<QByteArray>>("stored");

    // A value means save and std::nullopt means remove.
    const std::optional<QByteArray> bytes("new");
    const std::optional<QByteArray> none;
    const std::optional<KeychainStatus> ok;
    const QString saved = line("debug", QStringLiteral("Saved session in the Secret Service keychain"));
    const QString unusable = line("notice", QStringLiteral("No usable Secret Service found; nothing is kept for session"));
    const QStringList update{QStringLiteral("update")};
    const QStringList updateAdd{QStringLiteral("update"), QStringLiteral("add")};
    const QStringList remove{QStringLiteral("remove")};

    // With an item present, a successful update ends the save and the item's bytes become "new".
    QTest::newRow("update keeps the item") << Setup{true} << bytes << ok << update << QStringList{saved} << bytes;
    // Without an item, update finds nothing and add follows. An update that fails for any other
    // reason stops there, as the rows "save without keychain" and "update fails" show.
    QTest::newRow("first save adds") << Setup{} << bytes << ok << updateAdd << QStringList{saved} << bytes;
    QTest::newRow("save without keychain")
        << Setup{false, false, {}, noUsableKeychain} << bytes << std::optional<KeychainStatus>(noUsableKeychain)
        << update << QStringList{unusable} << none;
    QTest::newRow("add without keychain")
        << Setup{false, false, {}, {}, noUsableKeychain} << bytes << std::optional<KeychainStatus>(noUsableKeychain)
        << updateAdd << QStringList{unusable} << none;
    QTest::newRow("save without keychain service")
        << Setup{false, false, {}, noKeychainService} << bytes << std::optional<KeychainStatus>(noKeychainService)
        << update << QStringList{unusable} << none;
    QTest::newRow("update fails")
        << Setup{true, false, {}, serviceFailure} << bytes << std::optional<KeychainStatus>(serviceFailure) << update
        << QStringList{line("error", QStringLiteral("Writing session to the Secret Service keychain failed Keychain OSStatus=-2070"))}
        << std::optional<QByteArray>("bytes");
    // A duplicateItem status from add is treated as an ordinary error: it is logged with -25299
    // and nothing is stored.
    QTest::newRow("add fails")
        << Setup{false, false, {}, {}, duplicateItem} << bytes << std::optional<KeychainStatus>(duplicateItem) << updateAdd
        << QStringList{line("error", QStringLiteral("Writing session to the Secret Service keychain failed Keychain OSStatus=-25299"))}
        << none;
    QTest::newRow("remove") << Setup{true} << none << ok << remove
                            << QStringList{line("debug", QStringLiteral("Removed session from the Secret Service keychain"))}
                            << none;
    // Removing what does not exist succeeds silently: no failure and no log line.
    QTest::newRow("remove what is nowhere") << Setup{} << none << ok << remove << QStringList() << none;
    QTest::newRow("remove without keychain")
        << Setup{false, false, {}, {}, {}, noUsableKeychain} << none << std::optional<KeychainStatus>(noUsableKeychain)
        << remove << QStringList{unusable} << none;
    // A status with no name is carried through unchanged into the failure and the log, and the
    // earlier bytes stay stored.
    QTest::newRow("remove fails")
        << Setup{true, false, {}, {}, {}, -25293} << none << std::optional<KeychainStatus>(-25293) << remove
        << QStringList{line("error", QStringLiteral("Deleting session from the Secret Service keychain failed Keychain OSStatus=-25293"))}
        << std::optional<QByteArray>("bytes");
}

void tst_KeychainItem::write()
{
    QFETCH(Setup, setup);
    QFETCH(std::optional<QByteArray>, data);
    QFETCH(std::optional<KeychainStatus>, failure);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, log);
    QFETCH(std::optional<QByteArray>, stored);

    const auto fake = std::make_shared<FakeKeychain>();
    if (setup.stored)
        fake->put(service, account, QStringLiteral("Earlier label"), "bytes");
    fake->updateStatus = setup.update;
    fake->addStatus = setup.add;
    fake->removeStatus = setup.remove;
    const LogRecorder recorder;

    // write returns no failure on success; otherwise it returns a failure holding the status.
    const std::optional<KeychainFailure> result = KeychainItem(service, account, label, FakeKeychain::callsOf(fake)).write(data);

    QCOMPARE(result.has_value(), failure.has_value());
    if (failure)
        QCOMPARE(result->status(), *failure);
    QCOMPARE(fake->calls(), calls);
    QCOMPARE(recorder.lines(), log);
    const std::optional<FakeKeychain::Item> item = fake->item(service, account);
    // Compares the bytes left in the fake, or std::nullopt when no item remains.
    QCOMPARE(item ? std::optional<QByteArray>(item->data) : std::nullopt, stored);
    // Only a new item takes the label.
    if (item)
        QCOMPARE(item->label, setup.stored ? QStringLiteral("Earlier label") : label);
}

void tst_KeychainItem::failureTexts()
{
    const KeychainFailure notFound(itemNotFound);
    QCOMPARE(notFound, KeychainFailure(itemNotFound));
    QVERIFY(notFound != KeychainFailure(noUsableKeychain));
    QCOMPARE(qHash(notFound), qHash(KeychainFailure(itemNotFound)));
    QCOMPARE(std::hash<KeychainFailure>()(notFound), std::hash<KeychainFailure>()(KeychainFailure(itemNotFound)));
    // The extra parentheses keep the braces' comma from splitting the macro arguments. Two equal
    // failures collapse to one set entry because equality and std::hash agree.
    QCOMPARE((std::unordered_set<KeychainFailure>{notFound, KeychainFailure(itemNotFound)}.size()), size_t(1));

    // The safe description holds only the numeric status, while errorDescription adds a readable
    // text before the number.
    QCOMPARE(notFound.safeDescription(), QStringLiteral("Keychain OSStatus=-25300"));
    // The framework's safe description of any error takes the failure's own.
    QCOMPARE(safeDescription(notFound), QStringLiteral("Keychain OSStatus=-25300"));
    QCOMPARE(notFound.errorDescription(),
             QStringLiteral("Keychain: The item could not be found in the keychain (-25300)"));
    QCOMPARE(KeychainFailure(noUsableKeychain).errorDescription(),
             QStringLiteral("Keychain: No usable keychain was found (the Secret Service is locked or not answering) (-34018)"));
    QCOMPARE(KeychainFailure(noKeychainService).errorDescription(),
             QStringLiteral("Keychain: No keyring service is running (no Secret Service on the session bus) (-25291)"));
    QCOMPARE(KeychainFailure(keychainNotAnswering).errorDescription(),
             QStringLiteral("Keychain: The keyring did not answer in time (100060)"));
    QCOMPARE(KeychainFailure(keychainLocked).errorDescription(),
             QStringLiteral("Keychain: The keyring stayed locked or could not be made (-25308)"));
    // A status without a known text falls back to "unknown error", still followed by its number.
    QCOMPARE(KeychainFailure(-1).errorDescription(), QStringLiteral("Keychain: unknown error (-1)"));
}

QTEST_GUILESS_MAIN(tst_KeychainItem)
#include "tst_KeychainItem.moc"
