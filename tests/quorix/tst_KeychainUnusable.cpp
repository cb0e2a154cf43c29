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
const QString accountProbe = QStringLiteral(QUORIX_ACCOUNT_PROBE);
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

// A dbus-launch that cannot start a bus, as on a display it cannot reach.
bool writeFailingLauncher(const QTemporaryDir &dir)
{
    QFile file(dir.filePath(QStringLiteral("dbus-launch")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\necho 'dbus-launch: cannot open display' >&2\nexit 1\n");
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
    // The session bus address ("NOWHERE": a socket that does not exist; empty: none at all), the X
    // display (empty: none) and the dbus-launch that GLib would start a bus with ("system": the
    // machine's own, if any; "none": no such program; "failing": one that cannot start a bus).
    QTest::addColumn<QString>("busAddress");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("expected");
    // What the account model makes of it at launch.
    QTest::addColumn<QString>("model");
    // Nobody offers the service: the status says so, apart from a service that cannot be used.
    const QString noService = QStringLiteral("write=-25291 read=-25291 data=none remove=-25291 list=-25291");
    const QString locked = QStringLiteral("write=-25308 read=-25308 data=none remove=-25308 list=-25308");
    const QString system = QStringLiteral("system");
    // Nothing can have been kept: the screen says there is no keyring service, and no notice claims
    // that an account could not be read.
    const QString missing = QStringLiteral("keychain=missing notice=none signedin=false");
    // A keyring with nothing of ours in it: nothing to read, nothing to say, and nobody asked.
    const QString nothingStored = QStringLiteral("keychain=usable notice=none signedin=false");
    QTest::newRow("no session bus") << QStringList() << QStringLiteral("NOWHERE") << QString() << system << noService << missing;
    // Without a bus address GLib tries to start a bus, which cannot work in any of these: a Wayland
    // or console session without X11, a minimal desktop without dbus-launch, or one whose
    // dbus-launch fails. Whatever error GLib reports, there is no keyring service.
    QTest::newRow("no bus address, no display") << QStringList() << QString() << QString() << system << noService << missing;
    QTest::newRow("autolaunch address, no display")
        << QStringList() << QStringLiteral("autolaunch:") << QString() << system << noService << missing;
    QTest::newRow("no bus address, no dbus-launch")
        << QStringList() << QString() << QStringLiteral(":99") << QStringLiteral("none") << noService << missing;
    QTest::newRow("no bus address, dbus-launch fails")
        << QStringList() << QString() << QStringLiteral(":99") << QStringLiteral("failing") << noService << missing;
    QTest::newRow("no daemon on the bus") << QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("--config-file=BARE"),
                                                          QStringLiteral("--")}
                                          << QString() << QString() << system << noService << missing;
    // No keyring, and nobody to ask for a new one's password: the default collection cannot be made.
    QTest::newRow("no keyring, no prompter") << QStringList{secretServiceRun, QStringLiteral("--no-unlock")} << QString()
                                             << QString() << system << locked << nothingStored;
    // Locked after start-up; unlocking needs a password prompt, which cannot be shown here.
    QTest::newRow("collection locked") << QStringList{secretServiceRun, QStringLiteral("sh"), QStringLiteral("-c"),
                                                      QStringLiteral("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                                                                     "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
                                                                     "array:objpath:/org/freedesktop/secrets/collection/login "
                                                                     ">/dev/null && exec \"$0\" \"$@\"")}
                                       << QString() << QString() << system << locked << nothingStored;
}

void tst_KeychainUnusable::everyCallFails()
{
    QFETCH(QStringList, wrapper);
    QFETCH(QString, busAddress);
    QFETCH(QString, display);
    QFETCH(QString, launcher);
    QFETCH(QString, expected);
    QFETCH(QString, model);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    wrapper.replaceInStrings(QStringLiteral("BARE"), writeBareBusConfig(dir));
    busAddress.replace(QStringLiteral("NOWHERE"), QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    QProcessEnvironment environment = isolated(dir, busAddress);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    if (launcher != QLatin1String("system")) {
        environment.insert(QStringLiteral("PATH"), dir.path());
        if (launcher == QLatin1String("failing"))
            QVERIFY(writeFailingLauncher(dir));
    }

    const QString line = runDeviceProbe(wrapper + QStringList{probe, QStringLiteral("keychain")}, environment);
    const QString restored = runDeviceProbe(wrapper + QStringList{accountProbe, QStringLiteral("restore")}, environment);

    QCOMPARE(line, expected);
    QCOMPARE(restored, model);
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
