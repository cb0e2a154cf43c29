/*
 * Checks how DeviceIdentity builds the device description it reports: an identifier, a model name,
 * an OS version and a locale. The identifier is a digest of the bundle ID and the machine ID read
 * from machineIDPath. When that file holds no usable ID, a random identifier kept in the keychain
 * is used instead, and a warning is logged. Sources lets each test point every input at files in a
 * temporary directory and at a FakeKeychain, so nothing on the real machine is read; a path named
 * "absent" is never created.
 */
#include "FakeKeychain.h"

#include "QuorixDevice/DeviceIdentity.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace KeychainStatusCode;

namespace {

const QString bundle = QStringLiteral("com.vornel.Pexora");
const QString itemService = QStringLiteral("com.vornel.Pexora.device");
const QString itemAccount = QStringLiteral("identifier");

bool isIdentifier(const QString &text)
{
    // Exactly 43 characters from the URL-safe Base64 alphabet, which is the unpadded length of 32
    // bytes.
    static const QRegularExpression shape(QStringLiteral("\\A[A-Za-z0-9_-]{43}\\z"));
    return shape.match(text).hasMatch();
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A failed open leaves no file but still returns the path, so a reader finds nothing there.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

class tst_DeviceIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void identifierDigest_data();
    void identifierDigest();
    void machineID_data();
    void machineID();
    void storedIdentifier_data();
    void storedIdentifier();
    void keychainFailures_data();
    void keychainFailures();
    void model_data();
    void model();
    void description();

private:
    // With no machine ID path given, both file sources point at a missing file.
    DeviceIdentity::Sources sources(const std::shared_ptr<FakeKeychain> &fake, const QString &machineID = QString()) const
    {
        DeviceIdentity::Sources s;
        s.machineIDPath = machineID.isEmpty() ? m_dir.filePath(QStringLiteral("absent")) : machineID;
        s.productNamePath = m_dir.filePath(QStringLiteral("absent"));
        s.keychain = FakeKeychain::callsOf(fake);
        return s;
    }

    QTemporaryDir m_dir;
};

void tst_DeviceIdentity::identifierDigest_data()
{
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("identifier");
    // This mixed-case ID gives the same identifier as its all-lower-case form in the description
    // test, so letter case does not change the digest.
    QTest::newRow("machine id") << bundle << QStringLiteral("0123456789abcdef0123456789ABCDEF")
                                << QStringLiteral("s6Co9XlDgFc74xQxF4tS3IdGlD14FWIPSTGeqU2_w-o");
    QTest::newRow("uuid in lower case") << bundle << QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")
                                        << QStringLiteral("jdFWBJMrlIUF8WIMnaO_KDny4jy8pFxwtuJwMKVKv-g");
    // The upper- and lower-case spellings of one UUID map to the same identifier.
    QTest::newRow("uuid in upper case") << bundle << QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")
                                        << QStringLiteral("jdFWBJMrlIUF8WIMnaO_KDny4jy8pFxwtuJwMKVKv-g");
    QTest::newRow("another bundle") << QStringLiteral("com.vornel.Other") << QStringLiteral("0123456789ABCDEF0123456789ABCDEF")
                                    << QStringLiteral("l71yWKCNUZzhpW-JGr9QbSO-kcii4igKsl9OKBDEIX0");
    // Even empty inputs give a well-formed identifier.
    QTest::newRow("empty texts") << QString() << QString() << QStringLiteral("56wHhmaOD_DwK2K9BPRf9jb9gttjsRBGAcl13ABfOmc");
}

void tst_DeviceIdentity::identifierDigest()
{
    QFETCH(QString, bundleID);
    QFETCH(QString, uuid);
    QFETCH(QString, identifier);
    QCOMPARE(DeviceIdentity::identifier(bundleID, uuid), identifier);
    QVERIFY(isIdentifier(identifier));
}

void tst_DeviceIdentity::machineID_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("uuid");
    // The trailing newline is dropped, and the letter case is kept as read.
    QTest::newRow("systemd form") << QByteArray("0123456789abcdef0123456789abcdef\n") << true
                                  << QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("no newline, upper case") << QByteArray("0123456789ABCDEF0123456789ABCDEF") << true
                                            << QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // No file is written for this row; the path stays empty, so sources points at the missing
    // file.
    QTest::newRow("missing") << QByteArray() << false << QString();
    QTest::newRow("empty") << QByteArray("\n") << true << QString();
    // Only exactly 32 hexadecimal digits count: placeholder text, a non-hex digit and 34 digits
    // are all refused.
    QTest::newRow("early boot") << QByteArray("uninitialized\n") << true << QString();
    QTest::newRow("not hexadecimal") << QByteArray("0123456789abcdef0123456789abcdeg\n") << true << QString();
    QTest::newRow("too long") << QByteArray("0123456789abcdef0123456789abcdef00\n") << true << QString();
}

void tst_DeviceIdentity::machineID()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, present);
    QFETCH(QString, uuid);
    const auto fake = std::make_shared<FakeKeychain>();
    const QString path = present ? writeFile(m_dir, QStringLiteral("machine-id"), contents) : QString();
    const DeviceIdentity::Sources s = sources(fake, path);
    const LogRecorder recorder;

    const std::optional<QString> read = DeviceIdentity::hardwareUUID(s);
    const DeviceDescription description = DeviceIdentity::current(bundle, s);

    // value_or folds a refused file and a missing one into the same empty expectation.
    QCOMPARE(read.value_or(QString()), uuid);
    QVERIFY(isIdentifier(description.id));
    if (read) {
        // The machine ID is only ever sent as its digest, and the keychain is not touched.
        QCOMPARE(description.id, DeviceIdentity::identifier(bundle, uuid));
        QVERIFY(fake->calls().isEmpty());
        QVERIFY(recorder.records().isEmpty());
    } else {
        // The fallback logs exactly one warning, naming the path it tried.
        QCOMPARE(recorder.count(QuorixLogger::Level::warning), 1);
        QCOMPARE(recorder.records().first().text,
                 QStringLiteral("No machine ID in ") + s.machineIDPath + QStringLiteral("; using a stored random device identifier"));
        // The random identifier written to the keychain is the same one put in the description.
        QCOMPARE(fake->item(itemService, itemAccount)->data, description.id.toUtf8());
    }
}

void tst_DeviceIdentity::storedIdentifier_data()
{
    QTest::addColumn<std::optional<QByteArray>>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("first launch") << std::optional<QByteArray>() << false;
    QTest::newRow("stored identifier") << std::optional<QByteArray>("s6Co9XlDgFc74xQxF4tS3IdGlD14FWIPSTGeqU2_w-o") << true;
    // A 43-byte value is taken as it is, whatever its characters.
    QTest::newRow("any 43 bytes") << std::optional<QByteArray>(QByteArray(43, '=')) << true;
    // A value of the wrong length is replaced, not kept.
    QTest::newRow("bare uuid") << std::optional<QByteArray>("0F8FAD5B-D9CB-469F-A165-70867728950E") << false;
    // This value is 43 bytes long but not valid UTF-8, so it is replaced.
    QTest::newRow("not utf-8") << std::optional<QByteArray>(QByteArray(42, 'a') + '\xff') << false;
    QTest::newRow("empty") << std::optional<QByteArray>(QByteArray()) << false;
}

void tst_DeviceIdentity::storedIdentifier()
{
    QFETCH(std::optional<QByteArray>, stored);
    QFETCH(bool, kept);
    const auto fake = std::make_shared<FakeKeychain>();
    if (stored)
        fake->put(itemService, itemAccount, QStringLiteral("Earlier"), *stored);
    const LogRecorder recorder;

    // Two calls in a row must agree: the first writes what the second reads.
    const QString first = DeviceIdentity::storedIdentifier(bundle, FakeKeychain::callsOf(fake));
    const QString second = DeviceIdentity::storedIdentifier(bundle, FakeKeychain::callsOf(fake));

    QCOMPARE(first, second);
    QCOMPARE(recorder.count(QuorixLogger::Level::error), 0);
    const std::optional<FakeKeychain::Item> item = fake->item(itemService, itemAccount);
    QVERIFY(item);
    QCOMPARE(item->data, first.toUtf8());
    if (kept) {
        QCOMPARE(first.toUtf8(), *stored);
    } else {
        QVERIFY(isIdentifier(first));
        // A replaced item keeps its earlier label, so the store updates it in place; only a new
        // item gets "Device identifier".
        QCOMPARE(item->label, stored ? QStringLiteral("Earlier") : QStringLiteral("Device identifier"));
    }
}

void tst_DeviceIdentity::keychainFailures_data()
{
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("errorLine");
    QTest::newRow("read fails") << true << QStringList{QStringLiteral("copyMatching")}
                                << QStringLiteral("Could not read the device identifier; this launch uses one it will not keep Keychain OSStatus=-34018");
    // update is tried before add, and because add fails and there is no item to update, nothing is
    // stored.
    QTest::newRow("write fails")
        << false << QStringList{QStringLiteral("copyMatching"), QStringLiteral("update"), QStringLiteral("add")}
        << QStringLiteral("Could not store the device identifier; this launch's identifier will not be reused Keychain OSStatus=-34018");
}

void tst_DeviceIdentity::keychainFailures()
{
    QFETCH(bool, readFails);
    QFETCH(QStringList, calls);
    QFETCH(QString, errorLine);
    const auto fake = std::make_shared<FakeKeychain>();
    // Only one operation fails in each row; the others keep the fake's default status.
    if (readFails)
        fake->copyStatus = noUsableKeychain;
    else
        fake->addStatus = noUsableKeychain;
    const LogRecorder recorder;

    const QString first = DeviceIdentity::storedIdentifier(bundle, FakeKeychain::callsOf(fake));

    QVERIFY(isIdentifier(first));
    QCOMPARE(fake->calls(), calls);
    QVERIFY(!fake->item(itemService, itemAccount));
    QList<QuorixLogger::Record> errors;
    for (const QuorixLogger::Record &record : recorder.records()) {
        if (record.level == QuorixLogger::Level::error)
            errors.append(record);
    }
    QCOMPARE(errors.size(), 1);
    // The error goes to the quorix.device category exactly once.
    QCOMPARE(errors.first().category, QStringLiteral("quorix.device"));
    QCOMPARE(errors.first().text, errorLine);
    // Not kept: the next launch makes another one.
    QVERIFY(DeviceIdentity::storedIdentifier(bundle, FakeKeychain::callsOf(fake)) != first);
}

void tst_DeviceIdentity::model_data()
{
    QTest::addColumn<std::optional<QByteArray>>("productName");
    QTest::addColumn<QString>("model");
    QTest::newRow("firmware name") << std::optional<QByteArray>("ThinkPad X1 Carbon Gen 9\n") << QStringLiteral("ThinkPad X1 Carbon Gen 9");
    QTest::newRow("no newline") << std::optional<QByteArray>("Standard PC (Q35 + ICH9, 2009)")
                                << QStringLiteral("Standard PC (Q35 + ICH9, 2009)");
    // The name ends at the first zero byte, and everything after it is dropped.
    QTest::newRow("stops at a zero byte") << std::optional<QByteArray>(QByteArray("Box\0junk\n", 9)) << QStringLiteral("Box");
    // An empty or missing product name falls back to "Linux".
    QTest::newRow("empty") << std::optional<QByteArray>("\n") << QStringLiteral("Linux");
    QTest::newRow("missing") << std::optional<QByteArray>() << QStringLiteral("Linux");
}

void tst_DeviceIdentity::model()
{
    QFETCH(std::optional<QByteArray>, productName);
    QFETCH(QString, model);
    DeviceIdentity::Sources s;
    s.productNamePath = productName ? writeFile(m_dir, QStringLiteral("product_name"), *productName)
                                    : m_dir.filePath(QStringLiteral("absent"));
    QCOMPARE(DeviceIdentity::model(s), model);
}

void tst_DeviceIdentity::description()
{
    const auto fake = std::make_shared<FakeKeychain>();
    DeviceIdentity::Sources s = sources(fake, writeFile(m_dir, QStringLiteral("machine-id"), "0123456789abcdef0123456789abcdef\n"));
    s.productNamePath = writeFile(m_dir, QStringLiteral("product_name"), "Mini PC\n");
    // Setting the default locale makes the reported locale predictable; the last line restores the
    // system locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));

    const DeviceDescription description = DeviceIdentity::current(bundle, s);

    // This is the same digest as the "machine id" row, whose ID is an upper-case variant of this
    // one.
    QCOMPARE(description.id, QStringLiteral("s6Co9XlDgFc74xQxF4tS3IdGlD14FWIPSTGeqU2_w-o"));
    QCOMPARE(description.model, QStringLiteral("Mini PC"));
    // The OS version joins the product type and version with one space, on a single line.
    QCOMPARE(description.osVersion, QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::productVersion());
    QVERIFY(!description.osVersion.contains(QLatin1Char('\n')));
    QCOMPARE(description.locale, QStringLiteral("de_CH"));
    // Nothing is cached: the next call reads the files again.
    writeFile(m_dir, QStringLiteral("product_name"), "Other PC\n");
    QCOMPARE(DeviceIdentity::current(bundle, s).model, QStringLiteral("Other PC"));
    QLocale::setDefault(QLocale::system());
}

QTEST_GUILESS_MAIN(tst_DeviceIdentity)
#include "tst_DeviceIdentity.moc"
