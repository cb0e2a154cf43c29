/*
 * Builds the evidence card as one column of entries, one per evidence item in the given order,
 * with dividers between them. Each entry puts signal bars on the left and, to their right, the
 * source and its strength label above the detail text. The strength sets how many bars light
 * (litBars) and their colour (strengthColor), and the label uses that same colour, so an entry's
 * bars and label match. An empty list gives a card with no entries.
 */
#include "Pexora/detail/EvidenceCard.h"

#include "Pexora/detail/PXFittedText.h"
#include "Pexora/ui/PXDivider.h"
#include "Pexora/ui/PXSignalBars.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

// Depends on the enumerator order of Strength: with strong first at 0 and informational at 3, as
// the header's range says, strong lights 3 bars and informational none.
int EvidenceCard::litBars(PXDeviceEvidence::Strength strength)
{
    return 3 - static_cast<int>(strength);
}

QColor EvidenceCard::strengthColor(PXDeviceEvidence::Strength strength, const QColor &tint)
{
    return strength == PXDeviceEvidence::Strength::informational ? PXTheme::textTertiary : tint;
}

EvidenceCard::EvidenceCard(const QList<PXDeviceEvidence> &evidence, const QColor &tint, QWidget *parent)
    : PXCardBackground(20, std::nullopt, parent)
{
    setObjectName(QStringLiteral("evidenceCard"));
    auto *column = new QVBoxLayout(this);
    // No vertical margins here because each entry carries its own 12-point top and bottom padding,
    // which keeps the dividers centred between entries.
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);

    const QFont sourceFont = PXTextStyles::font(PXTextStyle::subheadline, QFont::DemiBold);
    // The strength label uses a smaller font than the source, so it is pushed down by the
    // difference of the two ascents to share the source's first baseline. For example, ascents of
    // 15.2 and 10.6 round to a drop of 5.
    const QFont strengthFont = PXTextStyles::tracked(PXTextStyles::font(PXTextStyle::caption2, QFont::DemiBold), 1.2);
    // The strength label sits on the source's first baseline.
    const int strengthDrop =
        int(std::lround(QFontMetricsF(sourceFont).ascent() - QFontMetricsF(strengthFont).ascent()));

    for (qsizetype i = 0; i < evidence.size(); ++i) {
        const PXDeviceEvidence &e = evidence[i];
        // Dividers go only between entries, never before the first or after the last.
        if (i > 0)
            column->addWidget(new PXDivider(this));
        const QColor color = strengthColor(e.strength, tint);
        const QString strength = PXDeviceEvidence::title(e.strength);

        auto *entry = new QWidget(this);
        entry->setObjectName(QStringLiteral("evidenceEntry"));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(12);
        // The bars drop 3 points to sit by the first line.
        auto *barsBox = new QVBoxLayout;
        barsBox->setContentsMargins(0, 3, 0, 0);
        // Top alignment and the stretch below keep the bars level with the first line when the
        // source or detail wraps onto more lines.
        barsBox->addWidget(new PXSignalBars(litBars(e.strength), color, entry), 0, Qt::AlignTop);
        barsBox->addStretch(1);
        row->addLayout(barsBox);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        auto *source = new PXFittedText(e.source, sourceFont, PXTheme::white, entry);
        source->setObjectName(QStringLiteral("evidenceSource"));
        // Stretch 1 gives the source all spare width, so the strength label keeps its natural
        // width at the right edge.
        head->addWidget(source, 1, Qt::AlignTop);
        auto *label = new PXFittedText(strength.toUpper(), strengthFont, color, entry);
        label->setObjectName(QStringLiteral("evidenceStrength"));
        label->setMaximumLines(1);
        auto *labelBox = new QVBoxLayout;
        // Clamped at zero because a negative top margin cannot raise the label when its ascent is
        // the larger one.
        labelBox->setContentsMargins(0, std::max(0, strengthDrop), 0, 0);
        labelBox->addWidget(label, 0, Qt::AlignRight | Qt::AlignTop);
        head->addLayout(labelBox);
        texts->addLayout(head);
        auto *detail = new PXFittedText(e.detail, PXTextStyles::font(PXTextStyle::footnote), PXTheme::textSecondary, entry);
        detail->setObjectName(QStringLiteral("evidenceDetail"));
        detail->setSelectable(true);
        texts->addWidget(detail);

        row->addLayout(texts, 1);

        // The entry's parts are separate widgets, so this one name gives screen readers the
        // source, strength and detail in reading order.
        entry->setAccessibleName(e.source + QStringLiteral(", ") + strength + QStringLiteral(": ") + e.detail);
        column->addWidget(entry);
    }
}
