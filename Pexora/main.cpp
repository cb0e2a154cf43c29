#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pexora"));
    QApplication::setOrganizationName(QStringLiteral("Vornel"));

    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.setWindowTitle(QStringLiteral("Pexora"));
    window.resize(1120, 780);
    window.setMinimumSize(760, 600);
    window.show();
    return app.exec();
}
