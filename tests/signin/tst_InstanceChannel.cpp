/*
 * Exercises single-instance handling through a per-user local socket. Unit checks cover picking a
 * link out of the arguments and the permissions of the private directory and its socket.
 * End-to-end runs then make this test process the running instance, while real later starts of the
 * program hand a link over or ask for the window to be raised. init gives each test a fresh
 * temporary runtime folder and a log capture, and cleanup drops both. Several tests also check
 * that neither process logged the callback's state or ticket.
 */
#include "Pexora/app/PXInstanceGate.h"
#include "QuorixAccount/BrowserSession.h"
#include "QuorixAccount/InstanceChannel.h"
#include "SignInTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QUrlQuery>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// One instance per user, and what later starts of the real program hand to it.
class tst_InstanceChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void linkArgument_data();
    void linkArgument();
    void privateDirectory_data();
    void privateDirectory();
    void staleSocketIsReplaced();

    void secondStartHandsLinkOver_data();
    void secondStartHandsLinkOver();
    void linkArrivesAsGiven_data();
    void linkArrivesAsGiven();
    void messageSizeIsCapped_data();
    void messageSizeIsCapped();
    void plainSecondStartRaisesWindow();
    void firstStartWithLinkRunsAndIgnoresIt();
    void gateInstallsBrowserSessions();
    void noRuntimeDirectoryFallsBackToAPrivateOne();

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<LogCapture> m_log;
    // ProgramStarts points XDG_RUNTIME_DIR at this same runtime folder, so later starts of the
    // program look for the instance in this directory.
    QString directory() const { return m_runtime->filePath(QLatin1String(PXInstanceGate::directoryName)); }
    PXInstanceGate::Options gateOptions() const
    {
        PXInstanceGate::Options options;
        options.directory = directory();
        return options;
    }
};

void tst_InstanceChannel::init()
{
    // A new folder for each test keeps a socket left by an earlier test from passing as a running
    // instance.
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    m_log = std::make_unique<LogCapture>();
    // The store is static and outlives each capture, so lines from earlier tests must be dropped
    // here.
    LogCapture::clear();
}

void tst_InstanceChannel::cleanup()
{
    // Restores the earlier message handler first, then deletes the runtime folder along with any
    // socket in it.
    m_log.reset();
    m_runtime.reset();
}

void tst_InstanceChannel::linkArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    const QString link = CallbackLink().text();
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("the link") << QStringList{link} << link;
    QTest::newRow("after an option") << QStringList{QStringLiteral("--verbose"), link} << link;
    // Only the callback form counts as a link: texts that merely contain a colon, such as a path
    // or a drive-letter form, give none.
    QTest::newRow("a file path") << QStringList{QStringLiteral("/tmp/x:y")} << QString();
    QTest::newRow("a bare word") << QStringList{QStringLiteral("hello")} << QString();
    QTest::newRow("a drive letter") << QStringList{QStringLiteral("c:stuff")} << QString();
    // Given as it is: the sign-in refuses these forms, so nothing may mend them on the way.
    const QString upperHost = QStringLiteral("com.vornel.pexora://CALLBACK?state=s&ticket=t");
    QTest::newRow("upper-case host kept") << QStringList{upperHost} << upperHost;
    const QString emptyPort = QStringLiteral("com.vornel.pexora://callback:?state=s&ticket=t");
    QTest::newRow("empty port kept") << QStringList{emptyPort} << emptyPort;
}

void tst_InstanceChannel::linkArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const std::optional<QString> link = InstanceChannel::linkArgument(arguments);
    // An empty expected string means no link at all, so presence is compared before content.
    QCOMPARE(link.has_value(), !expected.isEmpty());
    if (link)
        QCOMPARE(*link, expected);
}

void tst_InstanceChannel::privateDirectory_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("usable");
    QTest::newRow("made anew") << QString() << true;
    // A directory open to everyone is still usable because claiming it must tighten it to 0700,
    // which the mode check below confirms. A symlink or a plain file in its place makes the
    // channel unavailable.
    QTest::newRow("open to others: closed") << QStringLiteral("open") << true;
    QTest::newRow("a symbolic link") << QStringLiteral("symlink") << false;
    QTest::newRow("a file") << QStringLiteral("file") << false;
}

void tst_InstanceChannel::privateDirectory()
{
    QFETCH(QString, setup);
    QFETCH(bool, usable);
    const QByteArray path = QFile::encodeName(directory());
    if (setup == QLatin1String("open")) {
        QVERIFY(::mkdir(path.constData(), 0777) == 0);
        // chmod follows mkdir because the umask can strip bits from the mode given to mkdir.
        QVERIFY(::chmod(path.constData(), 0777) == 0);
    } else if (setup == QLatin1String("symlink")) {
        QVERIFY(QDir().mkpath(m_runtime->filePath(QStringLiteral("elsewhere"))));
        // The link points at a real directory, so only the link itself, not a missing target, can
        // cause the refusal.
        QVERIFY(::symlink(QFile::encodeName(m_runtime->filePath(QStringLiteral("elsewhere"))).constData(),
                          path.constData()) == 0);
    } else if (setup == QLatin1String("file")) {
        QFile file(directory());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    InstanceChannel channel({directory()});
    QCOMPARE(channel.claim(), usable ? InstanceChannel::Role::primary : InstanceChannel::Role::unavailable);
    if (!usable)
        return;
    struct stat info {};
    QVERIFY(::lstat(path.constData(), &info) == 0);
    // lstat is used so a symlink is never followed. The mode must be exactly owner-only, so the
    // 0777 of the open row must come back as 0700.
    QCOMPARE(info.st_mode & 0777, 0700u);
    QVERIFY(::lstat(QFile::encodeName(channel.socketPath()).constData(), &info) == 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    // The socket itself must grant group and others no permission bits.
    QCOMPARE(info.st_mode & 0077, 0u);
}

void tst_InstanceChannel::staleSocketIsReplaced()
{
    // An instance that ended without cleaning up leaves a socket nobody listens on.
    InstanceChannel channel({directory()});
    QVERIFY(QDir().mkpath(directory()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(channel.socketPath());
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    // Binding a Unix socket creates its file. Closing it without listening or unlinking leaves a
    // file with nobody behind it.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(channel.socketPath()));

    // Despite the leftover socket file, claim must end up primary rather than secondary.
    QCOMPARE(channel.claim(), InstanceChannel::Role::primary);
    InstanceChannel later({directory()});
    // A second channel on the same directory now finds a live listener and becomes secondary.
    QCOMPARE(later.claim(), InstanceChannel::Role::secondary);
}

void tst_InstanceChannel::secondStartHandsLinkOver_data()
{
    QTest::addColumn<QStringList>("waits");
    QTest::addColumn<QString>("linkScheme");
    // Which wait takes the link; -1: none does and it is refused.
    QTest::addColumn<int>("taker");
    const QString ours = QStringLiteral("com.vornel.pexora");
    const QString other = QStringLiteral("org.example.other");
    QTest::newRow("waiting") << QStringList{ours} << ours << 0;
    // Scheme matching ignores case on both sides, and the first matching wait in registration
    // order takes the link; for example, other, ours, ours gives taker 1.
    QTest::newRow("link scheme upper case") << QStringList{ours} << QStringLiteral("COM.Vornel.PEXORA") << 0;
    QTest::newRow("wait scheme upper case") << QStringList{QStringLiteral("Com.Vornel.Pexora")} << ours << 0;
    QTest::newRow("first of those that match") << QStringList{other, ours, ours} << ours << 1;
    QTest::newRow("nothing waits") << QStringList{} << ours << -1;
    QTest::newRow("another scheme waits") << QStringList{other} << ours << -1;
}

void tst_InstanceChannel::secondStartHandsLinkOver()
{
    QFETCH(QStringList, waits);
    QFETCH(QString, linkScheme);
    QFETCH(int, taker);

    PXInstanceGate gate(gateOptions());
    // With no arguments and no instance running, handOff returns nothing, and this gate becomes
    // what later starts talk to.
    QCOMPARE(gate.handOff({}), std::nullopt);
    InstanceChannel &channel = gate.channel();
    QSignalSpy refused(&channel, &InstanceChannel::linkRefused);
    QSignalSpy raised(&channel, &InstanceChannel::raiseRequested);
    std::vector<QStringList> received(waits.size());
    // Each wait appends to its own list, so the test can tell exactly which one received the link.
    for (int i = 0; i < waits.size(); ++i)
        channel.expect(waits[i], [&received, i](const QString &link) { received[i].append(link); });

    const CallbackLink callback;
    ProgramStarts starts(m_runtime->path());
    const ProgramStarts::Outcome outcome = starts.run({callback.text(linkScheme)});
    QVERIFY(outcome.finished);
    // The later start must end with code 0 even when its link is refused.
    QCOMPARE(outcome.exitCode, 0);

    if (taker < 0) {
        // With no matching wait, exactly one refusal must be signalled.
        QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(received[taker].size(), 1, 10000);
        QCOMPARE(received[taker].front(), callback.text(linkScheme));
    }
    for (int i = 0; i < waits.size(); ++i)
        QCOMPARE(received[i].size(), i == taker ? 1 : 0);
    // A wait that took the link is used up, so the channel still expects only while another wait
    // remains. Three waits with taker 1 leave two; with no taker every wait stays.
    QCOMPARE(channel.isExpecting(), waits.size() > (taker < 0 ? 0 : 1));
    // Handing a link over must not also raise the window.
    QCOMPARE(raised.size(), 0);

    // Neither the later start nor this instance wrote anything of the link.
    const QString leak = callback.firstLeak(outcome.output);
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void tst_InstanceChannel::linkArrivesAsGiven_data()
{
    // Forms the sign-in refuses: a link mended on the way (host lower-cased, empty port dropped)
    // would be taken.
    QTest::addColumn<QString>("link");
    const CallbackLink callback;
    const QString query = QStringLiteral("?state=") + callback.state + QStringLiteral("&ticket=") + callback.ticket;
    QTest::newRow("upper-case host") << QStringLiteral("com.vornel.pexora://CALLBACK") + query;
    QTest::newRow("empty port") << QStringLiteral("com.vornel.pexora://callback:") + query;
}

void tst_InstanceChannel::linkArrivesAsGiven()
{
    QFETCH(QString, link);
    PXInstanceGate gate(gateOptions());
    QCOMPARE(gate.handOff({}), std::nullopt);
    QStringList received;
    gate.channel().expect(QStringLiteral("com.vornel.pexora"), [&received](const QString &text) { received.append(text); });
    ProgramStarts starts(m_runtime->path());
    const ProgramStarts::Outcome outcome = starts.run({link});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
    // The received text is compared with the argument character for character, so any rewriting on
    // the way fails the test.
    QCOMPARE(received.front(), link);
}

void tst_InstanceChannel::messageSizeIsCapped_data()
{
    QTest::addColumn<int>("messageBytes");
    QTest::addColumn<bool>("taken");
    // The limit applies to the whole message: a message exactly at the limit is taken, while one
    // byte over and eight times over are both rejected.
    QTest::newRow("at the limit") << int(InstanceChannel::maximumMessageBytes) << true;
    QTest::newRow("one byte over") << int(InstanceChannel::maximumMessageBytes) + 1 << false;
    QTest::newRow("far over") << int(InstanceChannel::maximumMessageBytes) * 8 << false;
}

void tst_InstanceChannel::messageSizeIsCapped()
{
    QFETCH(int, messageBytes);
    QFETCH(bool, taken);
    PXInstanceGate gate(gateOptions());
    QCOMPARE(gate.handOff({}), std::nullopt);
    InstanceChannel &channel = gate.channel();
    QSignalSpy tooLarge(&channel, &InstanceChannel::messageTooLarge);
    QStringList received;
    channel.expect(QStringLiteral("com.vornel.pexora"), [&received](const QString &link) { received.append(link); });

    // One byte of the message says what it carries; the link fills the rest.
    QString link = CallbackLink().text() + QStringLiteral("&pad=");
    // The link is all ASCII, so characters equal UTF-8 bytes. Padding with 'a' makes the message
    // total messageBytes, with N - 1 bytes of link after the one leading byte.
    link += QString(messageBytes - 1 - link.size(), QLatin1Char('a'));
    ProgramStarts starts(m_runtime->path());
    const ProgramStarts::Outcome outcome = starts.run({link});
    QVERIFY(outcome.finished);
    if (taken) {
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        // The link arrives whole: its UTF-8 length is the message size minus the one leading byte.
        QCOMPARE(received.front().toUtf8().size(), messageBytes - 1);
        QCOMPARE(tooLarge.size(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(tooLarge.size(), 1, 10000);
        QVERIFY(received.isEmpty());
        // An oversized message leaves the wait in place for a later, valid link.
        QVERIFY(channel.isExpecting());
    }
}

void tst_InstanceChannel::plainSecondStartRaisesWindow()
{
    PXInstanceGate gate(gateOptions());
    QCOMPARE(gate.handOff({}), std::nullopt);
    int raises = 0;
    // attach supplies the raise callback. A start with no arguments must call it once and refuse
    // nothing.
    gate.attach([&raises] { ++raises; });
    QSignalSpy refused(&gate.channel(), &InstanceChannel::linkRefused);

    ProgramStarts starts(m_runtime->path());
    const ProgramStarts::Outcome outcome = starts.run({});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(raises, 1, 10000);
    QCOMPARE(refused.size(), 0);
}

void tst_InstanceChannel::firstStartWithLinkRunsAndIgnoresIt()
{
    // No instance runs: the start with a link is the one that runs, and nothing waits for it.
    const CallbackLink callback;
    ProgramStarts starts(m_runtime->path());
    QProcess first;
    QProcessEnvironment env = starts.environment();
    // The program's test mode: windows without services.
    env.insert(QStringLiteral("XCTestConfigurationFilePath"), QString());
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    QSignalSpy finished(&first, &QProcess::finished);
    first.start(QStringLiteral(PX_PEXORA_BINARY), {callback.text()});
    // The instance socket appearing shows that the first start claimed the channel. Up to 60
    // seconds are allowed for this.
    const QString socket = QDir(directory()).filePath(QStringLiteral("instance"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 60000);

    // It answers as the running instance: a plain later start hands over and ends.
    const ProgramStarts::Outcome later = starts.run({});
    QVERIFY(later.finished);
    QCOMPARE(later.exitCode, 0);
    // After answering, the first start must still be running, so its own link did not make it
    // exit.
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(finished.size(), 0);

    first.terminate();
    // The isEmpty check covers an exit that finished before wait was called.
    QVERIFY(finished.wait(30000) || !finished.isEmpty());
    const QString output = QString::fromLocal8Bit(first.readAll());
    // Nothing waited for its link, yet the link must not show up in its output.
    QVERIFY2(!callback.leaksInto(output), qPrintable(output));
}

void tst_InstanceChannel::gateInstallsBrowserSessions()
{
    {
        PXInstanceGate gate(gateOptions());
        QCOMPARE(gate.handOff({}), std::nullopt);
        // No factory is set before attach. attach installs one that builds a web browser session,
        // and leaving the scope destroys the gate, which removes the factory again.
        QVERIFY(!BrowserSession::defaultFactory());
        gate.attach({});
        const BrowserSession::Factory factory = BrowserSession::defaultFactory();
        QVERIFY(factory);
        std::unique_ptr<BrowserSession> session = factory(nullptr);
        QVERIFY(qobject_cast<WebBrowserSession *>(session.get()));
    }
    QVERIFY(!BrowserSession::defaultFactory());
}

// Without XDG_RUNTIME_DIR the program still runs once per user: both starts find the same
// private directory under the temporary folder, and the later one hands its link over.
void tst_InstanceChannel::noRuntimeDirectoryFallsBackToAPrivateOne()
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    // The guard puts both variables back as they were, unsetting any that were absent, so later
    // tests see the original environment even when a check fails early.
    const auto restore = qScopeGuard([&] {
        for (const auto &[name, saved] : {std::pair{"XDG_RUNTIME_DIR", savedRuntime}, std::pair{"TMPDIR", savedTemporary}}) {
            if (saved.isNull())
                qunsetenv(name);
            else
                qputenv(name, saved);
        }
    });
    const QString temporary = m_runtime->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    qunsetenv("XDG_RUNTIME_DIR");
    // This process now has no runtime directory, and its temporary folder lies inside the test's
    // own runtime folder.
    QVERIFY(qputenv("TMPDIR", QFile::encodeName(temporary)));

    // The default must fall back to a folder named with a runtime- prefix directly under TMPDIR,
    // owned by this user with mode 0700, and holding the gate's directory.
    const QString directory = InstanceChannel::defaultDirectory(QLatin1String(PXInstanceGate::directoryName));
    QVERIFY(!directory.isEmpty());
    const QFileInfo runtime(QFileInfo(directory).path());
    QCOMPARE(runtime.path(), temporary);
    QVERIFY(runtime.fileName().startsWith(QLatin1String("runtime-")));
    struct stat info {};
    QVERIFY(::lstat(QFile::encodeName(runtime.filePath()).constData(), &info) == 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::getuid());
    QCOMPARE(info.st_mode & 0777, 0700u);

    // A gate built by default uses that default directory, and its socket path must sit inside it.
    PXInstanceGate gate;
    QCOMPARE(gate.handOff({}), std::nullopt);
    QCOMPARE(gate.channel().role(), InstanceChannel::Role::primary);
    QCOMPARE(QFileInfo(gate.channel().socketPath()).path(), directory);
    QStringList received;
    gate.channel().expect(QStringLiteral("com.vornel.pexora"), [&received](const QString &link) { received.append(link); });

    const CallbackLink callback;
    ProgramStarts starts(m_runtime->path());
    // The later start gets the same TMPDIR and no XDG_RUNTIME_DIR, so it must derive the same
    // fallback folder to reach this instance.
    starts.withoutRuntimeDirectory(temporary);
    const ProgramStarts::Outcome outcome = starts.run({callback.text()});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
    QCOMPARE(received.front(), callback.text());
}

QTEST_MAIN(tst_InstanceChannel)
#include "tst_InstanceChannel.moc"
