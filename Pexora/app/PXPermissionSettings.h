#pragma once

#include "Pexora/app/PXPermission.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Brings up the desktop's settings page for a permission, where the desktop has one: the network
// settings for the local-network kinds, the camera privacy page for the camera. Programs are run
// directly with fixed arguments, never through a shell.
class PXPermissionSettings
{
public:
    struct Command {
        QString program; // absolute path
        QStringList arguments;
        friend bool operator==(const Command &, const Command &) = default;
    };

    // The path of an executable on PATH, or an empty text.
    using ExecutableLookup = std::function<QString(const QString &name)>;

    // The command for `kind` on the desktop named by `desktop` (XDG_CURRENT_DESKTOP), or none
    // when no known settings program is installed.
    static std::optional<Command> command(PXPermission::PXPermissionKind kind, const QString &desktop,
                                          const ExecutableLookup &lookup);

    // Starts the command for `kind` on this desktop; false when there is none or it did not start.
    static bool open(PXPermission::PXPermissionKind kind);
};
