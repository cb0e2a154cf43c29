/*
 * Shows each update outcome as a message box that makeAlert builds and that is opened without
 * blocking the caller. Only the update-found alert carries an action: its accept button passes the
 * feed's download page to PXLinks::open.
 */
#include "Pexora/app/PXStandardUpdateUserDriver.h"

#include "Pexora/app/PXLinks.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Every alert shares the title and the object name that lets it be found. Plain text keeps feed
// strings from being read as markup, and delete-on-close is what frees the parentless box, since
// no pointer to it is kept.
QMessageBox *makeAlert(QMessageBox::Icon icon, const QString &text, const QString &informative)
{
    auto *box = new QMessageBox(icon, QStringLiteral("Pexora Updates"), text);
    box->setObjectName(QLatin1String(PXStandardUpdateUserDriver::alertObjectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informative);
    return box;
}

} // namespace

void PXStandardUpdateUserDriver::showUpdateFound(const PXUpdateFeed::Item &item, const QString &currentVersion)
{
    QMessageBox *box = makeAlert(QMessageBox::Information, QObject::tr("A new version of Pexora is available!"),
                                 QObject::tr("Pexora %1 is now available—you have %2. Would you like to open the "
                                             "download page?")
                                     .arg(item.version, currentVersion));
    QPushButton *open = box->addButton(QObject::tr("Open Download Page"), QMessageBox::AcceptRole);
    box->addButton(QObject::tr("Remind Me Later"), QMessageBox::RejectRole);
    box->setDefaultButton(open);
    // The lambda holds its own copy of the URL rather than referring to item.
    const QUrl page = item.downloadPage;
    // The box is the connection's context, so the handler goes away with the box.
    QObject::connect(open, &QPushButton::clicked, box, [page] { PXLinks::open(page); });
    box->open();
}

void PXStandardUpdateUserDriver::showUpToDate(const QString &currentVersion)
{
    QMessageBox *box = makeAlert(QMessageBox::Information, QObject::tr("You’re up to date!"),
                                 QObject::tr("Pexora %1 is currently the newest version available.").arg(currentVersion));
    box->addButton(QMessageBox::Ok);
    box->open();
}

void PXStandardUpdateUserDriver::showUpdateError()
{
    QMessageBox *box = makeAlert(QMessageBox::Warning, QObject::tr("Update Error!"),
                                 QObject::tr("An error occurred while checking for updates. Please try again later."));
    box->addButton(QMessageBox::Ok);
    box->open();
}
