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

    PexoraApp app;
    return app.run();
}
