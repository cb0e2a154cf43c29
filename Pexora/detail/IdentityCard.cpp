/*
 * Builds the identity card for an item. First come label and value rows from rows(), separated by
 * dividers. When the item is really a PXDeviceRecord, a first-seen time and the discovery sources
 * as tags are added. The record test is a dynamic_cast, so a plain item gets only its identity
 * rows, and one that also has none shows a single "No identifying details" row so the card is not
 * left empty. timeOfDay() formats the first-seen time.
 */
#include "Pexora/detail/IdentityCard.h"

#include "Pexora/detail/KeyValueRow.h"
#include "Pexora/detail/PXFittedText.h"
#include "Pexora/detail/StateRow.h"
#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/ui/PXDivider.h"
#include "Pexora/ui/PXTag.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

// Rows come in a fixed order: addresses, hardware address, vendor, host name, each left out when
// there is nothing to show.
QList<IdentityCard::Row> IdentityCard::rows(const PXScannerItem &item)
{
    QList<Row> rows;
    const QStringList addrs = item.addrs();
    if (!addrs.isEmpty())
        rows.append({addrs.size() == 1 ? QStringLiteral("IP Address") : QStringLiteral("IP Addresses"), addrs});

    const QString id = item.id();
    // An explicit MAC address wins. Otherwise an id of the form "mac:" plus a value supplies it
    // with the four-character prefix removed, so "mac:aa:bb" gives "aa:bb".
    if (const auto mac = item.macAddress())
        rows.append({QStringLiteral("MAC Address"), {*mac}});
    else if (id.startsWith(QLatin1String("mac:")))
        rows.append({QStringLiteral("MAC Address"), {id.mid(4)}});

    if (const auto vendor = item.vendor(); vendor && !vendor->isEmpty())
        rows.append({QStringLiteral("Vendor"), {*vendor}});

    // The host name is left out when it equals one of the addresses, since an address reported as
    // the host name would show twice.
    if (const auto host = item.hostname(); host && !addrs.contains(*host))
        rows.append({QStringLiteral("Host Name"), {*host}});
    return rows;
}

QString IdentityCard::timeOfDay(const QDateTime &time, const QLocale &locale)
{
    // The locale's short time with seconds added: "3:07:09 PM", "15:07:09".
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // A format that already has seconds is kept. Otherwise ":ss" goes right after the last "mm":
    // "h:mm AP" has "mm" at index 2, so it becomes "h:mm:ss AP". A format with no "mm" falls back
    // to the locale's long time format.
    if (!format.contains(QLatin1Char('s'))) {
        const qsizetype minutes = format.lastIndexOf(QLatin1String("mm"));
        if (minutes >= 0)
            format.insert(minutes + 2, QLatin1String(":ss"));
        else
            format = locale.timeFormat(QLocale::LongFormat);
    }
    // Converted to local time first, so the time of day is in the system's time zone, not the zone
    // the value was stored in.
    return locale.toString(time.toLocalTime().time(), format);
}

IdentityCard::IdentityCard(const PXScannerItem &item, QWidget *parent)
    : PXCardBackground(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("identityCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);

    const QList<Row> identity = rows(item);
    for (qsizetype i = 0; i < identity.size(); ++i) {
        if (i > 0)
            column->addWidget(new PXDivider(this));
        column->addWidget(new KeyValueRow(identity[i].label, identity[i].values, this));
    }

    // Only a merged device record has a first-seen time and source types. The cast gives null for
    // any other item.
    const auto *record = dynamic_cast<const PXDeviceRecord *>(&item);
    if (record) {
        // A divider only when identity rows come before it.
        if (!identity.isEmpty())
            column->addWidget(new PXDivider(this));
        auto *seen = new QWidget(this);
        seen->setObjectName(QStringLiteral("firstSeenRow"));
        auto *seenRow = new QHBoxLayout(seen);
        seenRow->setContentsMargins(0, 12, 0, 12);
        seenRow->setSpacing(12);
        const QString caption = tr("First Seen");
        seenRow->addWidget(new PXFittedText(caption, PXTextStyles::font(PXTextStyle::subheadline), PXTheme::textSecondary, seen));
        seenRow->addStretch(1);
        const QString time = timeOfDay(record->firstSeen(), QLocale());
        auto *timeText = new PXFittedText(time, PXTextStyles::font(PXTextStyle::subheadline, std::nullopt, PXFontDesign::monospaced),
                                          PXTheme::white, seen);
        timeText->setMaximumLines(1);
        seenRow->addWidget(timeText);
        seen->setAccessibleName(caption + QStringLiteral(": ") + time);
        column->addWidget(seen);

        if (!record->sourceTypes().isEmpty()) {
            column->addWidget(new PXDivider(this));
            auto *via = new QWidget(this);
            via->setObjectName(QStringLiteral("discoveredVia"));
            auto *viaColumn = new QVBoxLayout(via);
            viaColumn->setContentsMargins(0, 12, 0, 12);
            viaColumn->setSpacing(10);
            const QString viaCaption = tr("Discovered Via");
            viaColumn->addWidget(new PXFittedText(viaCaption, PXTextStyles::font(PXTextStyle::subheadline),
                                                  PXTheme::textSecondary, via));
            auto *tags = new QHBoxLayout;
            tags->setSpacing(6);
            // Collects the same upper-cased texts as the tags, so the accessible name matches what
            // is shown.
            QStringList upper;
            for (const QString &source : record->sourceTypes()) {
                upper.append(source.toUpper());
                tags->addWidget(new PXTag(upper.back(), PXTheme::accent, via));
            }
            tags->addStretch(1);
            viaColumn->addLayout(tags);
            via->setAccessibleName(viaCaption + QStringLiteral(": ") + upper.join(QStringLiteral(", ")));
            column->addWidget(via);
        }
    } else if (identity.isEmpty()) {
        // Reached only for a plain item with no identity rows. A record always shows at least its
        // first-seen row.
        column->addWidget(new StateRow(QStringLiteral("No identifying details"), QStringLiteral("questionmark.circle"), false, this));
    }
}
