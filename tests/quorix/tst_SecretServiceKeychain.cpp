// Keychain items against a real Secret Service: gnome-keyring-daemon on a private session bus,
// started for this test by tests/quorix/secret-service-run.

#include "DeviceProbe.h"
#include "FakeKeychain.h"

#include "QuorixDevice/DeviceIdentity.h"
#include "QuorixDevice/KeychainItem.h"
#include "QuorixDevice/SecretServiceKeychain.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace KeychainStatusCode;

namespace {

// Path to the device probe, supplied by the build as a macro. Each run of it is a separate process
// and stands for one launch.
const QString probe = QStringLiteral(QUORIX_DEVICE_PROBE);
// Service attribute for most items written here. listsThisSchemaOnly also gives it to an item
// stored by another tool, so the two share attribute values.
const QString service = QStringLiteral("com.vornel.Quorix.tests");

// Lists items through the Secret Service calls, narrowed by service and/or account when given, and
// passes the call's status out through status if it is non-null. The result is normalised so cases
// can QCOMPARE it with a literal list.
QList<KeychainItemAttributes> listed(const std::optional<QString> &service = std::nullopt,
                                     const std::optional<QString> &account = std::nullopt,
                                     KeychainStatus *status = nullptr)
{
    QList<KeychainItemAttributes> items;
    // On no match the call reports itemNotFound (listsThisSchemaOnly checks this), and items stays
    // empty.
    const KeychainStatus result = KeychainCalls::secretService().list(service, account, &items);
    if (status)
        *status = result;
    // Every item here was made by this run: its creation time is now, give or take. Checked here
    // and then set aside, so the lists compare by their attributes.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (KeychainItemAttributes &item : items)
        item.created = (item.created >= now - 600 && item.created <= now + 60) ? 0 : -1;
    // Sorting by service, then account, makes the order of the backend's answer irrelevant. An
    // item without a service sorts as if its service were empty, ahead of any named one.
    std::sort(items.begin(), items.end(), [](const KeychainItemAttributes &a, const KeychainItemAttributes &b) {
        return std::pair(a.service.value_or(QString()), a.account) < std::pair(b.service.value_or(QString()), b.account);
    });
    return items;
}

// Starts argv's first entry with the rest as arguments, feeds it input on standard input, and
// returns its exit code. The tool's output goes to the test's own channels.
int runTool(const QStringList &argv, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(argv.first(), argv.mid(1));
    process.write(input);
    // Closing the write channel sends end of file, so a tool reading its secret from standard
    // input stops waiting for more.
    process.closeWriteChannel();
    // Polls for up to 30 s. If the tool has not finished by then, the result is -1, a value no
    // real exit code takes.
    if (!PXEventWait::until([&] { return process.state() == QProcess::NotRunning; }, 30000))
        return -1;
    // A crash also gives -1, since exitCode has no meaning after an abnormal exit.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// QTest runs initTestCase once, then each case followed by cleanup; data-driven cases run once per
// row, with cleanup after each row.
class tst_SecretServiceKeychain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void itemLifecycle();
    void bytesRoundTrip_data();
    void bytesRoundTrip();
    void listsThisSchemaOnly();
    void itemWithoutService();
    void savesKeepTheirOrder();
    void deviceIdentifierAcrossLaunches();
    void shortStoredIdentifierIsReplaced();
};

void tst_SecretServiceKeychain::initTestCase()
{
    // Never the user's own keyring: the test command gives this process a private bus and home.
    QVERIFY2(QDir::homePath().contains(QLatin1String("quorix-secrets")),
             "run under tests/quorix/secret-service-run (the test command does)");
    // Without a session bus address the Secret Service calls would have no bus to reach.
    QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
}

void tst_SecretServiceKeychain::cleanup()
{
    // Removes each listed item by its service and account. Items that listed() does not return are
    // not touched here, so listsThisSchemaOnly clears its own foreign item.
    for (const KeychainItemAttributes &item : listed())
        KeychainCalls::secretService().remove(KeychainQuery{item.service, item.account});
    // A removal that silently failed is caught here, in the case that left the item, instead of
    // breaking the next case's listings.
    QVERIFY(listed().isEmpty());
}

void tst_SecretServiceKeychain::itemLifecycle()
{
    const KeychainItem item(service, QStringLiteral("session"), QStringLiteral("Account"));

    // Reading an absent item is not a failure: failure stays empty and data is nullopt.
    KeychainRead read = item.read();
    QVERIFY(!read.failure);
    QVERIFY(!read.data);

    // write returns a failure that is empty on success, hence the negation.
    QVERIFY(!item.write(QByteArray("first")));
    read = item.read();
    QVERIFY(!read.failure);
    QCOMPARE(read.data, std::optional<QByteArray>("first"));
    // Expected entry: service, account and the label given at creation.
    const QList<KeychainItemAttributes> created{{service, QStringLiteral("session"), QStringLiteral("Account")}};
    QCOMPARE(listed(), created);

    // An update replaces the bytes only; the label given now is not applied.
    const KeychainItem relabelled(service, QStringLiteral("session"), QStringLiteral("Another label"));
    QVERIFY(!relabelled.write(QByteArray("second")));
    QCOMPARE(item.read().data, std::optional<QByteArray>("second"));
    QCOMPARE(listed(), created);

    // Writing nullopt deletes the item; afterwards it is neither readable nor listed.
    QVERIFY(!item.write(std::nullopt));
    read = item.read();
    QVERIFY(!read.failure);
    QVERIFY(!read.data);
    QVERIFY(listed().isEmpty());
    // Removing what is nowhere succeeds.
    QVERIFY(!item.write(std::nullopt));

    std::optional<QByteArray> data;
    // Unlike KeychainItem, the raw calls report itemNotFound for an absent item on copy, update
    // and remove. add succeeds once and then reports duplicateItem; cleanup removes the item it
    // made.
    QCOMPARE(KeychainCalls::secretService().copyMatching(item.query(), &data), itemNotFound);
    QCOMPARE(KeychainCalls::secretService().update(item.query(), "x"), itemNotFound);
    QCOMPARE(KeychainCalls::secretService().remove(item.query()), itemNotFound);
    QCOMPARE(KeychainCalls::secretService().add(item.query(), QStringLiteral("Account"), "x"), success);
    QCOMPARE(KeychainCalls::secretService().add(item.query(), QStringLiteral("Account"), "y"), duplicateItem);
}

void tst_SecretServiceKeychain::bytesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Zero bytes, JSON text, embedded NULs and high bytes, and 64 KiB.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("json") << QByteArray(R"({"token":"abc","email":"a@example.com"})");
    // The explicit length 7 keeps every byte; built from the pointer alone, the array would stop
    // at the first NUL and be empty.
    QTest::newRow("binary") << QByteArray("\x00\xff\x80\n\x00zz", 7);
    QTest::newRow("large") << QByteArray(64 * 1024, 'q');
}

void tst_SecretServiceKeychain::bytesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    const KeychainItem item(service, QStringLiteral("bytes"), QStringLiteral("Bytes"));
    // cleanup runs after every row, so each row's write creates the item anew.
    QVERIFY(!item.write(bytes));
    QCOMPARE(item.read().data, std::optional<QByteArray>(bytes));
}

void tst_SecretServiceKeychain::listsThisSchemaOnly()
{
    QVERIFY(!KeychainItem(service, QStringLiteral("one"), QStringLiteral("One")).write(QByteArray("1")));
    QVERIFY(!KeychainItem(QStringLiteral("other.service"), QStringLiteral("two"), QStringLiteral("Two")).write(QByteArray("2")));
    // Another program's item with the same attribute names, under the generic schema.
    QCOMPARE(runTool({QStringLiteral("secret-tool"), QStringLiteral("store"), QStringLiteral("--label=Foreign"),
                      QStringLiteral("service"), service, QStringLiteral("account"), QStringLiteral("foreign")},
                     "theirs"),
             0);

    // In sorted order: the test service sorts before "other.service" by its first letter, matching
    // listed()'s order.
    const QList<KeychainItemAttributes> all{
        {service, QStringLiteral("one"), QStringLiteral("One")},
        {QStringLiteral("other.service"), QStringLiteral("two"), QStringLiteral("Two")},
    };
    QCOMPARE(listed(), all);
    QCOMPARE(listed(service), QList<KeychainItemAttributes>{all.first()});
    QCOMPARE(listed(std::nullopt, QStringLiteral("two")), QList<KeychainItemAttributes>{all.last()});
    KeychainStatus status = success;
    // status starts at success, so the comparison proves that list overwrote it.
    QVERIFY(listed(QStringLiteral("nobody"), std::nullopt, &status).isEmpty());
    QCOMPARE(status, itemNotFound);

    // The foreign item is neither read nor removed through this program's items.
    const KeychainItem foreign(service, QStringLiteral("foreign"), QStringLiteral("Foreign"));
    // The foreign item shares service and account, yet the read finds no data, and the removal
    // still reports success, as it does for any absent item.
    QVERIFY(!foreign.read().data);
    QVERIFY(!foreign.write(std::nullopt));
    // The foreign item never appears in listed(), so cleanup would not remove it; the tool that
    // made it clears it here.
    QCOMPARE(runTool({QStringLiteral("secret-tool"), QStringLiteral("clear"), QStringLiteral("service"), service,
                      QStringLiteral("account"), QStringLiteral("foreign")}),
             0);
}

void tst_SecretServiceKeychain::itemWithoutService()
{
    // Items named by account alone, as the install identity keeps them.
    const KeychainCalls calls = KeychainCalls::secretService();
    // An account-only query, with service nullopt; the listing gives it back with no service.
    const KeychainQuery byAccount{std::nullopt, QStringLiteral("com.vornel.Pexora.account--abc")};
    // An empty label is accepted and listed back as empty.
    QCOMPARE(calls.add(byAccount, QString(), "{}"), success);
    QCOMPARE(listed(), (QList<KeychainItemAttributes>{{std::nullopt, byAccount.account, QString()}}));
    std::optional<QByteArray> data;
    QCOMPARE(calls.copyMatching(byAccount, &data), success);
    QCOMPARE(data, std::optional<QByteArray>("{}"));
    QCOMPARE(calls.remove(byAccount), success);
    QCOMPARE(calls.copyMatching(byAccount, &data), itemNotFound);
}

void tst_SecretServiceKeychain::savesKeepTheirOrder()
{
    // One caller's saves land in the order made; several callers at once never lose a save.
    const KeychainItem item(service, QStringLiteral("ordered"), QStringLiteral("Ordered"));
    // Twenty writes in a row to one item; only the last one, 19, may remain.
    for (int i = 0; i < 20; ++i)
        QVERIFY(!item.write(QByteArray::number(i)));
    QCOMPARE(item.read().data, std::optional<QByteArray>("19"));

    // Four threads each own a distinct account and never share an item. A failure is either a
    // write error or a read that does not return the value just written.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // failures is atomic because all four threads increment it, and t is captured by value so
        // each thread keeps its own index.
        threads.emplace_back([t, &failures] {
            const KeychainItem mine(service, QStringLiteral("thread-%1").arg(t), QStringLiteral("Thread"));
            for (int i = 0; i < 10; ++i) {
                if (mine.write(QByteArray::number(i)) || mine.read().data != std::optional<QByteArray>(QByteArray::number(i)))
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
    // Five items: the ordered one plus thread-0 to thread-3.
    QCOMPARE(listed(service).size(), 5);
}

void tst_SecretServiceKeychain::deviceIdentifierAcrossLaunches()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A path in a fresh temporary directory; no file exists there until one is written below, so
    // the first launches find no machine ID.
    const QString missing = dir.filePath(QStringLiteral("machine-id"));
    const QString bundle = QStringLiteral("com.vornel.Pexora");

    // The second launch must read back the stored identifier, not make a new one.
    const QString first = runDeviceProbe({probe, QStringLiteral("device-id"), bundle, missing});
    QCOMPARE(first.size(), DeviceIdentity::identifierLength);
    QCOMPARE(runDeviceProbe({probe, QStringLiteral("device-id"), bundle, missing}), first);
    // The identifier is kept under the bundle name with ".device" appended, account "identifier".
    QCOMPARE(listed(), (QList<KeychainItemAttributes>{
                           {bundle + QStringLiteral(".device"), QStringLiteral("identifier"), QStringLiteral("Device identifier")}}));
    // Read from this process, the same item holds the bytes the probe printed.
    QCOMPARE(DeviceIdentity::identifierItem(bundle, KeychainCalls::secretService()).read().data,
             std::optional<QByteArray>(first.toUtf8()));

    // Another bundle on the same computer gets an identifier of its own.
    const QString other = runDeviceProbe({probe, QStringLiteral("device-id"), QStringLiteral("com.vornel.Other"), missing});
    QCOMPARE(other.size(), DeviceIdentity::identifierLength);
    QVERIFY(other != first);

    // With a machine ID the identifier is its digest, the same on every launch, and nothing is stored.
    cleanup();
    QFile file(missing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file holds lower-case hex and a line break. The expected value is computed from the
    // upper-case text without the break, so the probe's result must equal that.
    file.write("0123456789abcdef0123456789abcdef\n");
    file.close();
    const QString derived = runDeviceProbe({probe, QStringLiteral("device-id"), bundle, missing});
    QCOMPARE(derived, DeviceIdentity::identifier(bundle, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")));
    QCOMPARE(runDeviceProbe({probe, QStringLiteral("device-id"), bundle, missing}), derived);
    // A derived identifier is recomputed on each launch, so nothing is left in the keychain.
    QVERIFY(listed().isEmpty());
}

void tst_SecretServiceKeychain::shortStoredIdentifierIsReplaced()
{
    const QString bundle = QStringLiteral("com.vornel.Pexora");
    const KeychainItem item = DeviceIdentity::identifierItem(bundle, KeychainCalls::secretService());
    // A bare UUID stored where the full identifier belongs.
    const QByteArray bareUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    QVERIFY(!item.write(bareUuid));
    // The recorder collects log output from here on, so the final check covers only the
    // storedIdentifier calls.
    const LogRecorder recorder;

    // The stored value must be replaced by a full-length identifier that is written back and
    // returned unchanged on the next call.
    const QString id = DeviceIdentity::storedIdentifier(bundle);

    QCOMPARE(id.size(), DeviceIdentity::identifierLength);
    QCOMPARE(item.read().data, std::optional<QByteArray>(id.toUtf8()));
    QCOMPARE(DeviceIdentity::storedIdentifier(bundle), id);
    QCOMPARE(recorder.count(QuorixLogger::Level::error), 0);
}

// Runs without a GUI. The moc include supplies the Q_OBJECT code for a class declared in this
// source file.
QTEST_GUILESS_MAIN(tst_SecretServiceKeychain)
#include "tst_SecretServiceKeychain.moc"
