/*
 * Starts the application. It marks the entry into main for the startup report before QApplication
 * exists and sets the application names. A start that finds a running instance passes it the
 * arguments and exits with the code from handOff. Otherwise the app runs, and each later start's
 * hand-off opens the main window.
 */
#include "Pexora/app/PXCommands.h"
#include "Pexora/app/PXInstanceGate.h"
#include "Pexora/app/PXStartupReport.h"
#include "Pexora/app/PexoraApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    PXStartupReport::markMain();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pexora"));
    QApplication::setOrganizationName(QStringLiteral("Vornel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pexora"));

    // A later start hands its arguments to the running instance and ends here.
    PXInstanceGate gate;
    if (const std::optional<int> exitCode = gate.handOff(QApplication::arguments().mid(1)))
        return *exitCode;

    PexoraApp app;
    gate.attach([&app] { app.openWindow(PXCommands::mainWindowIdentifier()); });
    return app.run();
}
