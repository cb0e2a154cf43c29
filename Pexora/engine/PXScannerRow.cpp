/*
 * Turns a scan item into a display row. Unresolved items get fixed text and a magnifying-glass
 * symbol. Resolved items get a compact description, an assessment with their confidence, and a
 * symbol chosen by classification and source.
 */
#include "Pexora/engine/PXScannerRow.h"

#include "Pexora/engine/PXScannerInProgressItem.h"
#include "Pexora/engine/PXScannerItem.h"

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

QString symbolFor(PXDeviceClassification classification, PXScannerItemType type)
{
    switch (classification) {
    case PXDeviceClassification::confirmedCamera:
    case PXDeviceClassification::likelyCamera:
        return QStringLiteral("video.fill");
    case PXDeviceClassification::possibleCamera:
        return QStringLiteral("video.badge.ellipsis");
    case PXDeviceClassification::unknown:
        return QStringLiteral("questionmark.diamond.fill");
    case PXDeviceClassification::other:
        break;
    }
    // Only the other class reaches here: attached sources show a camera symbol and all others a
    // network symbol.
    return type == PXScannerItemType::attached ? QStringLiteral("camera.fill") : QStringLiteral("network");
}

} // namespace

PXScannerRow::PXScannerRow(const PXScannerItem &item)
    : id(item.id())
    , name(item.name())
    , classification(item.classification())
    , isPlaceholder(dynamic_cast<const PXScannerInProgressItem *>(&item) != nullptr)
{
    // Unresolved items keep the default action, confidence and assessment, and show only their own
    // description.
    if (!item.isResolved()) {
        description = item.desc();
        symbol = QStringLiteral("magnifyingglass");
        return;
    }
    description = rowDescription(item);
    action = item.type() == PXScannerItemType::attached ? Action::none : Action::detail;
    confidence = item.confidence();
    QString text = PXDeviceClassifications::title(classification);
    // A confidence of zero means there is no figure, so only the title shows; a likely camera at
    // 80 reads as the title plus " · 80%".
    if (confidence >= 1)
        text += separator + QString::number(confidence) + QLatin1Char('%');
    assessment = text;
    symbol = symbolFor(classification, item.type());
}

QString PXScannerRow::rowDescription(const PXScannerItem &item)
{
    QStringList parts;
    const QString itemName = item.name();
    QStringList others;
    for (const QString &address : item.addrs()) {
        if (address != itemName)
            others.append(address);
    }
    // Addresses equal to the name are skipped so they are not shown twice; three remaining
    // addresses give "first +2".
    if (!others.isEmpty()) {
        QString first = others.first();
        if (others.size() > 1)
            first += QStringLiteral(" +") + QString::number(others.size() - 1);
        parts.append(first);
    }
    if (const auto vendor = item.vendor(); vendor && !vendor->isEmpty())
        parts.append(*vendor);
    // The hardware address is shown only when there is neither an address nor a vendor.
    if (parts.isEmpty()) {
        if (const auto mac = item.macAddress())
            parts.append(*mac);
    }
    if (!parts.isEmpty())
        return parts.join(separator);
    const QString desc = item.desc();
    // When desc() only repeats the name, the description is left empty.
    return desc != itemName ? desc : QString();
}
