#pragma once

#include "Pexora/engine/PXScannerItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// A screen of a stacked layout of the scanner: the detail screen of one device. Routes are equal
// when their items' identifiers are, whatever else the items hold.
struct ScannerRoute {
    PXScannerItemPtr item; // never null

    QString id() const { return item ? item->id() : QString(); }

    friend bool operator==(const ScannerRoute &a, const ScannerRoute &b) { return a.id() == b.id(); }
};

// Feeds the case discriminator of `detail` (1), then the item's identifier.
size_t qHash(const ScannerRoute &route, size_t seed = 0) noexcept;

// A request to present a sheet over the scanner screen.
enum class ScannerSheet { account };

namespace ScannerSheets {
// "account": the identity under which the sheet is presented.
QString identifier(ScannerSheet sheet);
} // namespace ScannerSheets

// The navigation state of one scanner screen: which device the detail column shows, the path of
// a stacked layout, and the sheet requested over the screen. Main thread only. Each property
// notifies its readers when, and only when, a write changes its value.
class ScannerRouter : public QObject
{
    Q_OBJECT
public:
    explicit ScannerRouter(QObject *parent = nullptr);

    const std::optional<QString> &selection() const { return m_selection; }
    void setSelection(const std::optional<QString> &selection);
    // Shows a device: selects its row. The item itself is not kept.
    void open(const PXScannerItemPtr &item, const QString &rowID);

    const QList<ScannerRoute> &path() const { return m_path; }
    void setPath(const QList<ScannerRoute> &path);

    const std::optional<ScannerSheet> &sheet() const { return m_sheet; }
    void setSheet(const std::optional<ScannerSheet> &sheet);

Q_SIGNALS:
    void selectionChanged();
    void pathChanged();
    void sheetChanged();

private:
    std::optional<QString> m_selection;
    QList<ScannerRoute> m_path;
    std::optional<ScannerSheet> m_sheet;
};
