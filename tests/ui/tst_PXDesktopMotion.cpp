// The desktop's reduce-motion setting: the settings portal on a private session bus, GNOME's key
// in a settings store of the test's own, KDE's kdeglobals, how they rank, and that nothing waits.
#include "Pexora/ui/PXDesktopMotion.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Registers the optional result so data rows can hold "no answer".
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// These are the namespace and key the fake portal answers for and the test announces. The
// gsettings tool also writes this key.
const QString portalNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString portalKey = QStringLiteral("enable-animations");

// The settings portal as the test wants it: knows the key or not, answers or holds the call.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // An empty enable makes Read reply NotFound, silent leaves every call unanswered, and reads
    // counts calls of either kind.
    std::optional<bool> enable;
    bool silent = false;
    int reads = 0;

public Q_SLOTS:
    // With setDelayedReply, the returned value is discarded and no reply is sent. A silent portal
    // therefore leaves the caller waiting until its own timeout.
    QDBusVariant Read(const QString &ns, const QString &key)
    {
        ++reads;
        if (silent) {
            setDelayedReply(true);
            return {};
        }
        // Any other namespace or key, or no value set, gets the portal's NotFound error.
        if (ns != portalNamespace || key != portalKey || !enable) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        // Wrapped twice, as the portal's first version answers.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*enable)));
    }
};

// QSaveFile writes to a temporary file and renames it over the target on commit, so watchers see
// the file replaced rather than edited in place. A failing QVERIFY here returns only from this
// helper.
void writeFile(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    QVERIFY(file.commit());
}

// Builds kdeglobals text with the factor in the KDE group, after an unrelated General group.
QByteArray kdeFactor(const char *factor)
{
    return QByteArray("[General]\nColorScheme=BreezeDark\n\n[KDE]\nAnimationDurationFactor=") + factor + "\n";
}

} // namespace

class tst_PXDesktopMotion : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The private dbus-daemon, started once for the whole test case.
    QProcess m_daemon;
    QString m_address;
    // Numbers each test's connection names, so each test opens new named connections instead of
    // reusing the previous test's.
    int m_round = 0;
    QString m_client;
    QString m_portalName;
    std::unique_ptr<FakePortal> m_portal;

    // The user's kdeglobals in the temporary directory. The system file sits beside it under
    // system/.
    QString kdeglobals() const { return m_dir.filePath(QStringLiteral("kde/kdeglobals")); }

    // Connections are looked up by name on each call. They are opened in init and closed in
    // cleanup.
    QDBusConnection client() const { return QDBusConnection(m_client); }
    QDBusConnection portalBus() const { return QDBusConnection(m_portalName); }

    // The portal on the bus, as `portal` says.
    void publishPortal()
    {
        // Registers the fake at the path and service name PXDesktopMotion queries, exporting all
        // slots so Read can be called.
        QVERIFY(portalBus().registerObject(QString::fromLatin1(PXDesktopMotion::portalPath), m_portal.get(),
                                           QDBusConnection::ExportAllSlots));
        QVERIFY(portalBus().registerService(QString::fromLatin1(PXDesktopMotion::portalService)));
    }

    // Runs the gsettings tool against the keyfile store set up in initTestCase. It fails unless
    // the tool exits with 0 within 20 s.
    void gsettings(const QStringList &args)
    {
        QProcess tool;
        tool.start(QStringLiteral("gsettings"), args);
        QSignalSpy finished(&tool, &QProcess::finished);
        QVERIFY2(finished.wait(20000), "gsettings did not finish");
        QCOMPARE(tool.exitCode(), 0);
    }

    // Returns a config with only kdeglobals sources, the user file first and then the system file,
    // and no bus and no gsettings.
    PXDesktopMotion::Config kdeOnly() const
    {
        PXDesktopMotion::Config config;
        config.kdeglobals = {kdeglobals(), m_dir.filePath(QStringLiteral("system/kdeglobals"))};
        return config;
    }

private Q_SLOTS:
    // GSETTINGS_BACKEND and XDG_CONFIG_HOME are set before anything touches GSettings, so the tool
    // and the code under test share the temporary keyfile.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("kde")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("system")));
        // GNOME's settings in a store of this test's own, which the gsettings tool writes too.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));

        // A private session bus that starts no services of its own.
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        // The bus listens on a Unix socket in the temporary directory and lets any client own any
        // name. With --print-address, the daemon prints its address on stdout, which is read as
        // one line.
        writeFile(config, QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                         "<auth>EXTERNAL</auth><policy context=\"default\">"
                                         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                         "<allow own=\"*\"/></policy></busconfig>")
                              .arg(m_dir.filePath(QStringLiteral("bus")))
                              .toUtf8());
        QSignalSpy ready(&m_daemon, &QProcess::readyReadStandardOutput);
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY2(ready.wait(20000), "dbus-daemon did not start (package dbus)");
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    // Terminates the daemon and waits for it to exit, unless it has already stopped.
    void cleanupTestCase()
    {
        m_daemon.terminate();
        QSignalSpy finished(&m_daemon, &QProcess::finished);
        if (m_daemon.state() != QProcess::NotRunning)
            QVERIFY(finished.wait(10000));
    }

    // Each test a fresh pair of connections and no portal.
    void init()
    {
        ++m_round;
        m_client = QStringLiteral("client%1").arg(m_round);
        m_portalName = QStringLiteral("portal%1").arg(m_round);
        QVERIFY(QDBusConnection::connectToBus(m_address, m_client).isConnected());
        QVERIFY(QDBusConnection::connectToBus(m_address, m_portalName).isConnected());
        m_portal = std::make_unique<FakePortal>();
        // Removing the user kdeglobals makes each test start with no KDE answer.
        QFile::remove(kdeglobals());
    }

    void cleanup()
    {
        // The fake is unregistered and both connections closed before m_portal is reset, so the
        // bus no longer points at the object when it is destroyed.
        portalBus().unregisterService(QString::fromLatin1(PXDesktopMotion::portalService));
        portalBus().unregisterObject(QString::fromLatin1(PXDesktopMotion::portalPath));
        QDBusConnection::disconnectFromBus(m_client);
        QDBusConnection::disconnectFromBus(m_portalName);
        m_portal.reset();
    }

    // kdeReduceMotion reads AnimationDurationFactor in the KDE group. Zero in any spelling means
    // reduce, and any other number means not. A non-number, a missing key, another group or empty
    // text give no answer. "[$i]" markers, spaces and comment lines are tolerated.
    void kdeglobalsText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<bool>>("reduce");
        const std::optional<bool> none;
        QTest::newRow("off") << kdeFactor("0") << std::optional<bool>(true);
        QTest::newRow("zero written long") << kdeFactor("0.0") << std::optional<bool>(true);
        QTest::newRow("slow") << kdeFactor("2") << std::optional<bool>(false);
        QTest::newRow("fast") << kdeFactor("0.25") << std::optional<bool>(false);
        QTest::newRow("not a number") << kdeFactor("none") << none;
        QTest::newRow("absent") << QByteArray("[KDE]\nSingleClick=false\n") << none;
        QTest::newRow("other group") << QByteArray("[KDE Action Restrictions]\nAnimationDurationFactor=0\n") << none;
        QTest::newRow("locked entry") << QByteArray("[KDE][$i]\nAnimationDurationFactor[$i]=0\n") << std::optional<bool>(true);
        QTest::newRow("spaces and comments") << QByteArray("# x\n [KDE] \n AnimationDurationFactor = 0 \n")
                                             << std::optional<bool>(true);
        QTest::newRow("empty") << QByteArray() << none;
    }
    void kdeglobalsText()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<bool>, reduce);
        QCOMPARE(PXDesktopMotion::kdeReduceMotion(text), reduce);
    }

    // Expects four changes in order: true from user 0 and false from user 1. Writing the system
    // file while the user file still says 1 changes nothing. Removing the user file then gives
    // true from the system file, and removing that leaves no answer.
    void kdeglobalsIsFollowed()
    {
        PXDesktopMotion motion(kdeOnly());
        QCOMPARE(motion.reduceMotion(), std::optional<bool>());
        QSignalSpy changed(&motion, &PXDesktopMotion::changed);
        writeFile(kdeglobals(), kdeFactor("0"));
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), std::optional<bool>(true), 10000);
        writeFile(kdeglobals(), kdeFactor("1")); // renamed over the watched file
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), std::optional<bool>(false), 10000);
        // The system's file counts where the user's says nothing.
        writeFile(m_dir.filePath(QStringLiteral("system/kdeglobals")), kdeFactor("0"));
        QFile::remove(kdeglobals());
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), std::optional<bool>(true), 10000);
        QFile::remove(m_dir.filePath(QStringLiteral("system/kdeglobals")));
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), std::optional<bool>(), 10000);
        QCOMPARE(changed.count(), 4);
    }

    // The portal answers asynchronously, so until then the kdeglobals factor of 1 stands. Once
    // enable-animations false arrives, the portal's reduce-true outranks the file. Read is called
    // exactly once.
    void portalAnswersFirstAndIsFollowed()
    {
        m_portal->enable = false;
        publishPortal();
        writeFile(kdeglobals(), kdeFactor("1"));
        PXDesktopMotion::Config config = kdeOnly();
        config.bus = client();
        PXDesktopMotion motion(config);
        QSignalSpy settled(&motion, &PXDesktopMotion::portalSettled);
        // Until the portal answers, the file stands.
        QVERIFY(motion.isPortalPending());
        QCOMPARE(motion.reduceMotion(), std::optional<bool>(false));
        QVERIFY(settled.wait(10000));
        QCOMPARE(m_portal->reads, 1);
        QCOMPARE(motion.portalReduceMotion(), std::optional<bool>(true));
        QCOMPARE(motion.reduceMotion(), std::optional<bool>(true));

        const QString path = QString::fromLatin1(PXDesktopMotion::portalPath);
        const QString interface = QString::fromLatin1(PXDesktopMotion::portalInterface);
        // Emits SettingChanged from the portal's connection, with the value wrapped in a D-Bus
        // variant.
        auto announce = [&](const QString &ns, const QString &key, const QVariant &value) {
            QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("SettingChanged"));
            signal << ns << key << QVariant::fromValue(QDBusVariant(value));
            QVERIFY(portalBus().send(signal));
        };
        // Other settings, and a value of the wrong kind, change nothing.
        announce(portalNamespace, QStringLiteral("color-scheme"), QStringLiteral("prefer-dark"));
        announce(QStringLiteral("org.kde.kdeglobals.KDE"), portalKey, true);
        announce(portalNamespace, portalKey, QStringLiteral("true"));
        announce(portalNamespace, portalKey, true);
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), std::optional<bool>(false), 10000);
        announce(portalNamespace, portalKey, false);
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), std::optional<bool>(true), 10000);
    }

    // Covers four ways the portal can give no answer: no bus, no service, an unknown key, or no
    // reply at all.
    void withoutPortalTheOthersAnswerAtOnce_data()
    {
        QTest::addColumn<QString>("portal");
        QTest::newRow("no session bus") << "no bus";
        QTest::newRow("no portal on the bus") << "absent";
        QTest::newRow("portal without the key") << "unknown key";
        QTest::newRow("portal that never answers") << "silent";
    }
    void withoutPortalTheOthersAnswerAtOnce()
    {
        QFETCH(QString, portal);
        writeFile(kdeglobals(), kdeFactor("0"));
        PXDesktopMotion::Config config = kdeOnly();
        if (portal != QLatin1String("no bus"))
            config.bus = client();
        // The portal timeout bounds the silent case. It is longer than the 1000 ms the constructor
        // is allowed, so the first answer must come from kdeglobals without waiting.
        config.portalTimeoutMs = 1500;
        m_portal->silent = portal == QLatin1String("silent");
        if (portal == QLatin1String("unknown key") || portal == QLatin1String("silent"))
            publishPortal();
        QElapsedTimer clock;
        clock.start();
        PXDesktopMotion motion(config);
        // Nothing waits for the portal: the answer is there as the object is.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(motion.reduceMotion(), std::optional<bool>(true));
        // With a bus, the test waits for the portal outcome, whether an error, an absent service
        // or the timeout, and then confirms the portal left no answer.
        if (config.bus) {
            QSignalSpy settled(&motion, &PXDesktopMotion::portalSettled);
            QVERIFY(settled.wait(10000));
        }
        QVERIFY(!motion.isPortalPending());
        QCOMPARE(motion.portalReduceMotion(), std::optional<bool>());
        QCOMPARE(motion.reduceMotion(), std::optional<bool>(true));
    }

    // The GNOME key ranks above kdeglobals unless preferKde is set. With gsettings saying reduce
    // and a KDE factor of 1 saying not, the result follows whichever source ranks first.
    void gnomeKeyAndItsRankBesideKde_data()
    {
        QTest::addColumn<bool>("preferKde");
        QTest::addColumn<std::optional<bool>>("both");
        QTest::newRow("GNOME first") << false << std::optional<bool>(true);
        QTest::newRow("KDE session") << true << std::optional<bool>(false);
    }
    void gnomeKeyAndItsRankBesideKde()
    {
        QFETCH(bool, preferKde);
        QFETCH(std::optional<bool>, both);
        // Reset returns the key to its schema default, where it gives no answer.
        gsettings({QStringLiteral("reset"), portalNamespace, portalKey});
        PXDesktopMotion::Config config = kdeOnly();
        config.gsettings = true;
        config.preferKde = preferKde;
        PXDesktopMotion motion(config);
        // At its schema's default the key says nothing.
        QCOMPARE(motion.reduceMotion(), std::optional<bool>());
        gsettings({QStringLiteral("set"), portalNamespace, portalKey, QStringLiteral("false")});
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), std::optional<bool>(true), 10000);
        writeFile(kdeglobals(), kdeFactor("1"));
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), both, 10000);
        QFile::remove(kdeglobals());
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), std::optional<bool>(true), 10000);
        // Set back on by the user, it answers "animations on".
        gsettings({QStringLiteral("set"), portalNamespace, portalKey, QStringLiteral("true")});
        QTRY_COMPARE_WITH_TIMEOUT(motion.reduceMotion(), std::optional<bool>(false), 10000);
    }
};

QTEST_MAIN(tst_PXDesktopMotion)
#include "tst_PXDesktopMotion.moc"
