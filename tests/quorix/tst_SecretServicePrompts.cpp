// The keychain against a real gnome-keyring-daemon whose prompts a script answers (gcr's mock
// prompter): a session without a default collection gets one on the first save, after one prompt;
// reads, updates, removals and listings of an item that is not there ask nothing, make nothing and
// leave a locked keyring locked; a refused creation or a declined unlock is asked once and then
// the keychain is left alone for the run, and the status tells an item that is there and cannot be
// read from a keyring that merely could not be used; a prompt the person takes a while to answer
// is waited for; a daemon that never answers holds a call up for a bounded time only. Each launch is the device probe in a process of its
// own, since a process gives up the keychain for the rest of its run.

#include "DeviceProbe.h"
#include "MockPrompter.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const QString probe = QStringLiteral(QUORIX_DEVICE_PROBE);
const QString accountProbe = QStringLiteral(QUORIX_ACCOUNT_PROBE);
// Given up before any item of ours was seen: the keyring stayed locked (or was not made), or it
// did not answer.
const QString allLocked = QStringLiteral("write=-25308 read=-25308 write=-25308 remove=-25308 list=-25308");
const QString allSilent = QStringLiteral("write=100060 read=100060 write=100060 remove=100060 list=100060");
// The probe's look at an item that is not there.
const QString nothingThere = QStringLiteral("read=0 data=none update=-25300 remove=0 list=-25300");
const QString allDone = QStringLiteral("write=0 read=0 write=0 remove=0 list=-25300");

struct Sequence {
    QString statuses;
    qint64 firstMs = -1;
    qint64 restMs = -1;
};

// One launch of the probe in one of its modes; its line.
QString runProbe(const QString &mode)
{
    return runDeviceProbe({probe, mode}, QProcessEnvironment::systemEnvironment(), 180000);
}

// One launch of the account probe; its line.
QString runAccountProbe(const QStringList &args)
{
    return runDeviceProbe(QStringList{accountProbe} + args, QProcessEnvironment::systemEnvironment(), 180000);
}

// One launch of the probe's sequence; the statuses apart from the two timings.
Sequence runSequence()
{
    const QString line = runProbe(QStringLiteral("sequence"));
    static const QRegularExpression form(QStringLiteral("^(.*) first=(\\d+) rest=(\\d+)$"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return Sequence{line};
    return Sequence{match.captured(1), match.captured(2).toLongLong(), match.captured(3).toLongLong()};
}

// Runs a short tool on the session bus and returns its output, trimmed.
QString tool(const QStringList &argv)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(argv.first(), argv.mid(1));
    if (!PXEventWait::until([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
        process.kill();
        PXEventWait::until([&] { return process.state() == QProcess::NotRunning; }, 5000);
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString secretsCall(const QString &path, const QString &method, const QStringList &args)
{
    return tool(QStringList{QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--session"),
                            QStringLiteral("--dest"), QStringLiteral("org.freedesktop.secrets"),
                            QStringLiteral("--object-path"), path, QStringLiteral("--method"), method}
                + args);
}

// The object path the "default" alias names, "/" when none.
QString defaultAlias()
{
    return secretsCall(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"),
                       {QStringLiteral("default")});
}

bool loginLocked()
{
    return secretsCall(QStringLiteral("/org/freedesktop/secrets/collection/login"),
                       QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                       {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")})
        == QLatin1String("(<true>,)");
}

bool secretsOwned()
{
    return tool({QStringLiteral("gdbus"), QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"), QStringLiteral("/"),
                 QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("org.freedesktop.secrets")})
        == QLatin1String("(true,)");
}

} // namespace

class tst_SecretServicePrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstSaveMakesTheDefaultCollection();
    void absentItemAsksNothing_data();
    void absentItemAsksNothing();
    void lockedItemDeclinedIsUnreadable();
    void launchRestoreSaysWhy_data();
    void launchRestoreSaysWhy();
    void refusedCollectionIsAskedOnce();
    void declinedUnlockIsAskedOnce();
    void slowUnlockIsWaitedFor();
    void stoppedDaemonHoldsUpNoCall();

private:
    // A fresh daemon answering to the prompter; with a password it also has an unlocked login
    // collection made with it.
    bool startDaemon(const QByteArray &loginPassword = QByteArray());
    bool lockLogin();

    // A prompter of each case's own: stopping one drops the answers it still holds, so a case
    // that fails halfway leaves nothing for the next one to take.
    std::unique_ptr<MockPrompter> m_prompter;
    QProcess m_daemon;
};

void tst_SecretServicePrompts::initTestCase()
{
    // Never the user's own keyring: the test command gives this process a private bus and home.
    QVERIFY2(QDir::homePath().contains(QLatin1String("quorix-secrets")),
             "run under tests/quorix/secret-service-run --no-unlock (the test command does)");
}

void tst_SecretServicePrompts::init()
{
    m_prompter = std::make_unique<MockPrompter>();
    QVERIFY2(m_prompter->isValid(), qPrintable(m_prompter->errorString()));
}

bool tst_SecretServicePrompts::startDaemon(const QByteArray &loginPassword)
{
    QDir(QDir::homePath() + QStringLiteral("/.local/share/keyrings")).removeRecursively();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GNOME_KEYRING_TEST_PROMPTER"), m_prompter->busName());
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList args{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (!loginPassword.isEmpty())
        args.append(QStringLiteral("--unlock"));
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"), args);
    if (!m_daemon.waitForStarted(30000))
        return false;
    if (!loginPassword.isEmpty())
        m_daemon.write(loginPassword);
    m_daemon.closeWriteChannel();
    return PXEventWait::until([] { return secretsOwned(); }, 60000);
}

bool tst_SecretServicePrompts::lockLogin()
{
    secretsCall(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                {QStringLiteral("['/org/freedesktop/secrets/collection/login']")});
    return loginLocked();
}

void tst_SecretServicePrompts::cleanup()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_daemon.processId()), SIGCONT);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(10000);
        }
    }
    // Answers a failed case left over, and its delay, go with its prompter.
    m_prompter.reset();
    QVERIFY(PXEventWait::until([] { return !secretsOwned(); }, 30000));
}

void tst_SecretServicePrompts::firstSaveMakesTheDefaultCollection()
{
    QVERIFY(startDaemon());
    QCOMPARE(defaultAlias(), QStringLiteral("(objectpath '/',)"));

    // The first save asks for the new keyring's password, once.
    m_prompter->expectPasswordOk("new keyring password");
    QCOMPARE(runSequence().statuses, allDone);
    QVERIFY(!m_prompter->isExpecting());
    QVERIFY(defaultAlias() != QLatin1String("(objectpath '/',)"));

    // The next launch finds it and asks nothing.
    QCOMPARE(runSequence().statuses, allDone);
}

void tst_SecretServicePrompts::absentItemAsksNothing_data()
{
    QTest::addColumn<bool>("locked");
    // Nothing was ever saved in this session: no default collection to look in, and none is made.
    QTest::newRow("no default collection") << false;
    // A locked keyring is searched as it is; without an item of ours it is not unlocked.
    QTest::newRow("locked collection") << true;
}

void tst_SecretServicePrompts::absentItemAsksNothing()
{
    QFETCH(bool, locked);
    if (locked) {
        QVERIFY(startDaemon("login password"));
        QVERIFY(lockLogin());
    } else {
        QVERIFY(startDaemon());
    }
    const QString alias = defaultAlias();
    // An answer waits for a prompt that must not come.
    m_prompter->expectPasswordOk("login password");

    QCOMPARE(runProbe(QStringLiteral("look")), nothingThere);

    QVERIFY(m_prompter->isExpecting());
    QCOMPARE(defaultAlias(), alias);
    if (locked)
        QVERIFY(loginLocked());
    else
        QCOMPARE(alias, QStringLiteral("(objectpath '/',)"));
    // A save is what asks, and takes the answer that waited.
    QCOMPARE(runProbe(QStringLiteral("save")), QStringLiteral("write=0"));
    QVERIFY(!m_prompter->isExpecting());
}

void tst_SecretServicePrompts::lockedItemDeclinedIsUnreadable()
{
    QVERIFY(startDaemon("login password"));
    QCOMPARE(runProbe(QStringLiteral("save")), QStringLiteral("write=0"));
    QVERIFY(lockLogin());
    m_prompter->expectPasswordCancel();
    m_prompter->expectPasswordCancel();

    // The item is there and cannot be read: that is what the read says. The keyring is then left
    // alone for the run, and the later calls, which know of no item, say it stayed locked.
    const QString declined = QStringLiteral("read=-34018 data=none update=-25308 remove=-25308 list=-25308");
    QCOMPARE(runProbe(QStringLiteral("look")), declined);
    // One prompt for the whole launch; the next launch asks again and takes the answer left over.
    QVERIFY(m_prompter->isExpecting());
    QCOMPARE(runProbe(QStringLiteral("look")), declined);
    QVERIFY(!m_prompter->isExpecting());

    // Unlocked at a later launch, the item is read as it was saved.
    m_prompter->expectPasswordOk("login password");
    QCOMPARE(runProbe(QStringLiteral("look")), QStringLiteral("read=0 data=6b6570743f update=0 remove=0 list=-25300"));
    QVERIFY(!m_prompter->isExpecting());
}

void tst_SecretServicePrompts::launchRestoreSaysWhy_data()
{
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QStringList>("restore");
    QTest::addColumn<QString>("expected");
    const QStringList plain{QStringLiteral("restore")};
    QTest::newRow("stored account, keyring unlocked")
        << false << false << plain << QStringLiteral("keychain=usable notice=none signedin=true");
    // The account is found behind the lock and the unlock is declined: that account cannot be read.
    QTest::newRow("stored account, unlock declined")
        << true << false << plain << QStringLiteral("keychain=usable notice=Account Could Not Be Read signedin=false");
    // The device identifier's save asked first and was declined: the keyring is left alone for the
    // run before the account is looked for, and the screen says only that it stayed locked.
    QTest::newRow("stored account, an earlier unlock declined")
        << true << false << QStringList{QStringLiteral("restore"), QStringLiteral("--device-first")}
        << QStringLiteral("keychain=locked notice=none signedin=false");
    QTest::newRow("stored account, daemon stopped")
        << false << true << plain << QStringLiteral("keychain=notAnswering notice=none signedin=false");
}

void tst_SecretServicePrompts::launchRestoreSaysWhy()
{
    QFETCH(bool, lock);
    QFETCH(bool, stop);
    QFETCH(QStringList, restore);
    QFETCH(QString, expected);
    QVERIFY(startDaemon("login password"));
    QCOMPARE(runAccountProbe({QStringLiteral("save")}), QStringLiteral("write=0"));
    if (lock) {
        QVERIFY(lockLogin());
        m_prompter->expectPasswordCancel();
    }
    if (stop)
        QVERIFY(::kill(pid_t(m_daemon.processId()), SIGSTOP) == 0);

    QCOMPARE(runAccountProbe(restore), expected);

    // One prompt at most, and it was the one declined.
    QVERIFY(!m_prompter->isExpecting());
}

void tst_SecretServicePrompts::refusedCollectionIsAskedOnce()
{
    QVERIFY(startDaemon());
    m_prompter->expectPasswordCancel();
    m_prompter->expectPasswordCancel();

    QCOMPARE(runSequence().statuses, allLocked);

    // One prompt for the whole launch: the second answer is still waiting.
    QVERIFY(m_prompter->isExpecting());
    QCOMPARE(defaultAlias(), QStringLiteral("(objectpath '/',)"));
    // A later launch may ask again; it takes the answer left over here.
    QCOMPARE(runSequence().statuses, allLocked);
    QVERIFY(!m_prompter->isExpecting());
}

void tst_SecretServicePrompts::declinedUnlockIsAskedOnce()
{
    QVERIFY(startDaemon("login password"));
    QVERIFY(lockLogin());
    m_prompter->expectPasswordCancel();
    m_prompter->expectPasswordCancel();

    // Nothing of ours is in the keyring: the first save is what asks, and it is declined.
    QCOMPARE(runSequence().statuses, allLocked);
    QVERIFY(m_prompter->isExpecting());
    m_prompter->expectPasswordOk("login password");
    // The next launch asks again; unlocked, the keychain works.
    QCOMPARE(runSequence().statuses, allLocked);
    QCOMPARE(runSequence().statuses, allDone);
    QVERIFY(!m_prompter->isExpecting());
}

void tst_SecretServicePrompts::slowUnlockIsWaitedFor()
{
    // The person takes longer than any daemon answer may: the prompt has a limit of its own.
    QVERIFY(startDaemon("login password"));
    QVERIFY(lockLogin());
    m_prompter->setDelayMs(7000);
    m_prompter->expectPasswordOk("login password");

    const Sequence sequence = runSequence();

    QVERIFY2(sequence.statuses == allDone,
             qPrintable(sequence.statuses + QStringLiteral(" after %1 ms").arg(sequence.firstMs)));
    QVERIFY2(sequence.firstMs >= 6000, qPrintable(QString::number(sequence.firstMs)));
    QVERIFY(!m_prompter->isExpecting());
}

void tst_SecretServicePrompts::stoppedDaemonHoldsUpNoCall()
{
    QVERIFY(startDaemon("login password"));
    QVERIFY(::kill(pid_t(m_daemon.processId()), SIGSTOP) == 0);

    const Sequence sequence = runSequence();

    // The first call gives up after its limit (the bus's own would be 25 s a call); every later
    // call knows at once.
    QCOMPARE(sequence.statuses, allSilent);
    QVERIFY2(sequence.firstMs >= 4000 && sequence.firstMs < 15000, qPrintable(QString::number(sequence.firstMs)));
    QVERIFY2(sequence.restMs < 3000, qPrintable(QString::number(sequence.restMs)));
}

QTEST_GUILESS_MAIN(tst_SecretServicePrompts)
#include "tst_SecretServicePrompts.moc"
