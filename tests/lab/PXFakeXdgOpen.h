#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

// A desktop's xdg-open, faked for as long as this object lives: a script first on the PATH that
// notes the link it is given and then ends with the exit status asked for, or keeps running as
// xdg-open does while it waits on a browser in the foreground. `none` puts an empty folder on
// the PATH in place of everything else, so that no xdg-open is found at all. The PATH comes back
// and a script still running is ended when the object goes.
class PXFakeXdgOpen
{
public:
    static constexpr int keepsRunning = -1;
    static constexpr int none = -2;

    explicit PXFakeXdgOpen(int exitStatus) : m_path(qgetenv("PATH"))
    {
        if (!m_dir.isValid())
            return;
        if (exitStatus == none) {
            qputenv("PATH", QFile::encodeName(m_dir.path()));
            m_ready = true;
            return;
        }
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        const QByteArray dir = QFile::encodeName(m_dir.path());
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir + "/links'\n");
        if (exitStatus == keepsRunning)
            script.write("echo $$ >> '" + dir + "/running'\nexec sleep 120\n");
        else
            script.write("exit " + QByteArray::number(exitStatus) + "\n");
        script.close();
        if (!script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return;
        qputenv("PATH", dir + ':' + m_path);
        m_ready = true;
    }
    ~PXFakeXdgOpen()
    {
        endRunning();
        qputenv("PATH", m_path);
    }
    PXFakeXdgOpen(const PXFakeXdgOpen &) = delete;
    PXFakeXdgOpen &operator=(const PXFakeXdgOpen &) = delete;

    bool isReady() const { return m_ready; }
    // The link of every start, in order.
    QStringList links() const { return lines(QStringLiteral("links")); }
    // Ends the scripts that keep running (each noted its own process id).
    void endRunning()
    {
        for (const QString &pid : lines(QStringLiteral("running"))) {
            if (const int id = pid.toInt(); id > 1)
                ::kill(pid_t(id), SIGTERM);
        }
        QFile::remove(m_dir.filePath(QStringLiteral("running")));
    }

private:
    QStringList lines(const QString &name) const
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
    bool m_ready = false;
};
