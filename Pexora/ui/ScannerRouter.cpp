/*
 * Holds the router's setters, each of which emits its change signal only when the new value
 * differs, and the hashing and naming helpers for routes and sheets.
 */
#include "Pexora/ui/ScannerRouter.h"

#include <QHashFunctions>

size_t qHash(const ScannerRoute &route, size_t seed) noexcept
{
    // The constant 1 is mixed in before the identifier; equal routes have equal ids and so hash
    // alike.
    return qHashMulti(seed, 1u, route.id());
}

QString ScannerSheets::identifier(ScannerSheet sheet)
{
    switch (sheet) {
    case ScannerSheet::account:
        break;
    }
    return QStringLiteral("account");
}

ScannerRouter::ScannerRouter(QObject *parent) : QObject(parent) {}

void ScannerRouter::setSelection(const std::optional<QString> &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void ScannerRouter::open(const PXScannerItemPtr &item, const QString &rowID)
{
    Q_UNUSED(item)
    setSelection(rowID);
}

void ScannerRouter::setPath(const QList<ScannerRoute> &path)
{
    if (path == m_path)
        return;
    m_path = path;
    Q_EMIT pathChanged();
}

void ScannerRouter::setSheet(const std::optional<ScannerSheet> &sheet)
{
    if (sheet == m_sheet)
        return;
    m_sheet = sheet;
    Q_EMIT sheetChanged();
}
