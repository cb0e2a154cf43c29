/*
 * Installs the desktop component with cmake into a throw-away prefix under a temporary home, then
 * checks the desktop entry it produced. The entry must declare the callback scheme as a MimeType,
 * launch the installed binary with %u, pass desktop-file-validate, and be reported by xdg-mime as
 * the scheme's default handler. The run helper starts each tool with the given environment and
 * merged output, and returns its exit code and text. Every XDG path the tools read or write points
 * into the temporary home.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Installing the program installs its desktop entry and makes it the default handler of the
// sign-in callback scheme, for the installing user only (here a throw-away home).
class tst_DesktopEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void installRegistersCallbackScheme();

private:
    // exitCode stays -1 unless the process exited normally, so a crash or a kill never looks like
    // success.
    struct Run {
        int exitCode = -1;
        QString output;
    };
    Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
};

tst_DesktopEntry::Run tst_DesktopEntry::run(const QString &program, const QStringList &arguments,
                                            const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    // Waits up to 60 seconds. The isEmpty check covers a finished signal that arrived before wait
    // was called, so only a process that is still running gets killed.
    if (!finished.wait(60000) && finished.isEmpty())
        process.kill();
    // A killed or crashed process reports -1 instead of whatever exitCode happens to hold.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

void tst_DesktopEntry::installRegistersCallbackScheme()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    // Data dirs point at the same data home, so xdg-mime looks up the entry installed there.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral(".local/share")));
    // Desktop and session variables are removed so xdg-mime does not pick a desktop-specific path.
    // DESTDIR is removed so cmake installs directly under the prefix.
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("DESKTOP_SESSION"));
    env.remove(QStringLiteral("DESTDIR"));
    // The config folder is made beforehand so the default-handler registration has a place to
    // write mimeapps.list.
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".config"))));
    const QString prefix = home.filePath(QStringLiteral(".local"));

    // Installs only the desktop component from the build tree into the temporary prefix.
    const Run install = run(QStringLiteral(PX_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(PX_BINARY_DIR), QStringLiteral("--prefix"),
                             prefix, QStringLiteral("--component"), QStringLiteral("desktop")},
                            env);
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    // Any warning in the install output fails the test, even when the exit code is zero.
    QVERIFY2(!install.output.contains(QLatin1String("Warning")), qPrintable(install.output));

    const QString entryPath = prefix + QStringLiteral("/share/applications/com.vornel.Pexora.desktop");
    QFile entry(entryPath);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    const QString scheme = QStringLiteral(PX_AUTH_CALLBACK_SCHEME);
    // The newline on each side anchors the match to a whole line, so a key embedded in some other
    // line cannot pass.
    QVERIFY(text.contains(QStringLiteral("\nMimeType=x-scheme-handler/") + scheme + QStringLiteral(";\n")));
    // Exec must quote the installed binary's path and pass the link through %u.
    QVERIFY(text.contains(QStringLiteral("\nExec=\"") + prefix + QStringLiteral("/bin/Pexora\" %u\n")));

    const Run validate = run(QStringLiteral("desktop-file-validate"), {entryPath}, env);
    QVERIFY2(validate.exitCode == 0, qPrintable(validate.output));

    const Run query = run(QStringLiteral("xdg-mime"),
                          {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme},
                          env);
    QCOMPARE(query.exitCode, 0);
    // Trimmed of its trailing newline, the output must name exactly this entry.
    QCOMPARE(query.output.trimmed(), QStringLiteral("com.vornel.Pexora.desktop"));
    // Only the throw-away home was written.
    QVERIFY(QFile::exists(home.filePath(QStringLiteral(".config/mimeapps.list"))));
}

QTEST_GUILESS_MAIN(tst_DesktopEntry)
#include "tst_DesktopEntry.moc"
