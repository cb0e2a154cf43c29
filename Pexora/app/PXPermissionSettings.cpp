/*
 * Picks the settings program for a permission kind from a fixed list of candidates, puts the ones
 * for the current desktop first, and takes the first one the lookup finds. command() depends only
 * on its arguments, lookup included. open() gives it XDG_CURRENT_DESKTOP and
 * QStandardPaths::findExecutable, then starts the result detached from this process.
 */
#include "Pexora/app/PXPermissionSettings.h"

#include "Pexora/app/PXAppLog.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

struct Candidate {
    const char *program;
    QStringList arguments;
    // Marks a KDE program; it moves ahead when the desktop list names KDE.
    bool kde;
};

} // namespace

std::optional<PXPermissionSettings::Command> PXPermissionSettings::command(PXPermission::PXPermissionKind kind,
                                                                          const QString &desktop,
                                                                          const ExecutableLookup &lookup)
{
    QList<Candidate> candidates;
    switch (kind) {
    case PXPermission::PXPermissionKind::network1:
    case PXPermission::PXPermissionKind::network2:
        candidates = {
            {"gnome-control-center", {QStringLiteral("network")}, false},
            {"systemsettings", {QStringLiteral("kcm_networkmanagement")}, true},
            {"systemsettings5", {QStringLiteral("kcm_networkmanagement")}, true},
        };
        break;
    case PXPermission::PXPermissionKind::camera:
        // Only GNOME has a camera privacy page.
        candidates = {{"gnome-control-center", {QStringLiteral("camera")}, false}};
        break;
    }

    // The desktop in use goes first, where both are installed.
    const bool onKde = desktop.split(QLatin1Char(':')).contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    // A stable sort keeps the listed order within each group, and the comparator puts matches
    // first. With "ubuntu:GNOME" the order stays as written; with "KDE" it becomes systemsettings,
    // systemsettings5, then gnome-control-center.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [onKde](const Candidate &a, const Candidate &b) { return (a.kde == onKde) > (b.kde == onKde); });

    for (const Candidate &candidate : candidates) {
        const QString path = lookup(QString::fromLatin1(candidate.program));
        // An empty path means the program is not installed, so the next candidate is tried.
        if (!path.isEmpty())
            return Command{path, candidate.arguments};
    }
    return std::nullopt;
}

bool PXPermissionSettings::open(PXPermission::PXPermissionKind kind)
{
    const QString desktop = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const std::optional<Command> found = command(kind, desktop, [](const QString &name) {
        return QStandardPaths::findExecutable(name);
    });
    if (!found) {
        qCDebug(lcApp) << "no settings program for" << kind;
        return false;
    }
    // Detached, so the settings program does not end with this app.
    const bool started = QProcess::startDetached(found->program, found->arguments);
    qCDebug(lcApp) << "settings:" << found->program << found->arguments << (started ? "started" : "did not start");
    return started;
}
