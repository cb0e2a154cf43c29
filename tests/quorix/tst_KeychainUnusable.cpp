// Without a usable Secret Service every keychain read and write fails with "no usable keychain"
// (or "no keychain service" when nobody offers one), and nothing is kept anywhere else: a value written cannot be read back, not even by the process
// that wrote it. Each case runs the device probe in an environment of its own, since a process
// keeps its session bus once it has one.

#include "DeviceProbe.h"

#include "QuorixDevice/DeviceIdentity.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString probe = QStringLiteral(QUORIX_DEVICE_PROBE);
const QString secretServiceRun = QStringLiteral(PX_SOURCE_DIR "/tests/quorix/secret-service-run");

// A private home, runtime directory and (unless given) no session bus at all.
QProcessEnvironment isolated(const QTemporaryDir &dir, const QString &busAddress = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    if (!busAddress.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    return environment;
}

// A session bus that knows no services: nothing can be started on demand.
QString writeBareBusConfig(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("bare-session.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>\n"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>\n"
               "<allow own=\"*\"/></policy>\n"
               "</busconfig>\n");
    return path;
}

} // namespace

class tst_KeychainUnusable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCallFails_data();
    void everyCallFails();
    void deviceIdentifierIsNotKept();
};

void tst_KeychainUnusable::everyCallFails_data()
{
    QTest::addColumn<QStringList>("wrapper");
    QTest::addColumn<bool>("noBus");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("autolaunch");
    // Nobody offers the service: the status says so, apart from a service that cannot be used.
    const QString noService = QStringLiteral("write=-25291 read=-25291 data=none remove=-25291 list=-25291");
    const QString unusable = QStringLiteral("write=-34018 read=-34018 data=none remove=-34018 list=-34018");
    QTest::newRow("no session bus") << QStringList() << true << noService << false;
    // No bus address but a display: GLib tries to start a bus with dbus-launch, which a minimal
    // desktop does not have.
    QTest::newRow("no session bus, no dbus-launch") << QStringList() << false << noService << true;
    QTest::newRow("no daemon on the bus") << QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--config-file=BARE"),
                                                          QStringLiteral("--")}
                                          << false << noService << false;
    // No keyring, and nobody to ask for a new one's password: the default collection cannot be made.
    QTest::newRow("no keyring, no prompter") << QStringList{secretServiceRun, QStringLiteral("--no-unlock")} << false
                                             << unusable << false;
    // Locked after start-up; unlocking needs a password prompt, which cannot be shown here.
    QTest::newRow("collection locked") << QStringList{secretServiceRun, QStringLiteral("sh"), QStringLiteral("-c"),
                                                      QStringLiteral("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                                                                     "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                                                                     "array:objpath:/org/freedesktop/secrets/collection/login "
                                                                     ">/dev/null && exec \"$0\" \"$@\"")}
                                       << false << unusable << false;
}

void tst_KeychainUnusable::everyCallFails()
{
    QFETCH(QStringList, wrapper);
    QFETCH(bool, noBus);
    QFETCH(QString, expected);
    QFETCH(bool, autolaunch);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    wrapper.replaceInStrings(QStringLiteral("BARE"), writeBareBusConfig(dir));
    const QString nowhere = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"));
    QProcessEnvironment environment = isolated(dir, noBus ? nowhere : QString());
    if (autolaunch) {
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
        environment.insert(QStringLiteral("PATH"), dir.path());
    }

    const QString line = runDeviceProbe(wrapper + QStringList{probe, QStringLiteral("keychain")}, environment);

    QCOMPARE(line, expected);
}

void tst_KeychainUnusable::deviceIdentifierIsNotKept()
{
    // Without a keychain the identifier is made afresh on every launch, and the launch still gets one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QProcessEnvironment environment = isolated(dir, QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    const QStringList argv{probe, QStringLiteral("device-id"), QStringLiteral("com.vornel.Pexora"),
                           dir.filePath(QStringLiteral("no-machine-id"))};
    const QString first = runDeviceProbe(argv, environment);
    const QString second = runDeviceProbe(argv, environment);
    QCOMPARE(first.size(), DeviceIdentity::identifierLength);
    QCOMPARE(second.size(), DeviceIdentity::identifierLength);
    QVERIFY(first != second);
}

QTEST_GUILESS_MAIN(tst_KeychainUnusable)
#include "tst_KeychainUnusable.moc"
