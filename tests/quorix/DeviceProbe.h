#pragma once

#include "PXEventWait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// Runs a helper command (the device probe, possibly wrapped) and returns its output, trimmed, or an
// empty text when it did not finish cleanly within the limit.
inline QString runDeviceProbe(const QStringList &argv,
                              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                              int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(argv.first(), argv.mid(1));
    const bool ended = PXEventWait::until([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!ended) {
        process.kill();
        PXEventWait::until([&] { return process.state() == QProcess::NotRunning; }, 5000);
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
