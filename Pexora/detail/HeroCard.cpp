/*
 * Builds the head card of the detail screen from one scanned item. The top row holds an icon
 * badge, a column with the name and the optional address and vendor lines, and, past a confidence
 * of 1, a confidence ring. A divider follows, then the verdict: a glowing dot, the classification
 * title and one sentence. The classification's tint goes to the card background, the badge, the
 * ring, the dot and the title. The static helpers hold the same rules the constructor applies, so
 * they can be checked without building widgets. GlowDot, local to this file, paints the dot and a
 * glow that reaches past its own frame.
 */
#include "Pexora/detail/HeroCard.h"

#include "Pexora/detail/PXFittedText.h"
#include "Pexora/engine/PXScannerRow.h"
#include "Pexora/ui/PXConfidenceRing.h"
#include "Pexora/ui/PXDivider.h"
#include "Pexora/ui/PXIconBadge.h"
#include "Pexora/ui/PXOverhang.h"
#include "Pexora/ui/PXShadow.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The dot's diameter and the blur radius of its glow, both in pixels.
constexpr qreal dotSize = 8;
constexpr qreal dotGlowRadius = 4;

// The verdict's dot, glowing in its colour beyond its own frame.
class GlowDot : public QWidget
{
public:
    // A fixed 8 by 8 widget that ignores the mouse, so clicks go to what lies under it. The glow
    // is painted by a PXOverhang child given margins on every side, which lets it draw outside the
    // dot's frame.
    GlowDot(const QColor &tint, QWidget *parent)
        : QWidget(parent)
        , m_tint(tint)
    {
        setFixedSize(int(dotSize), int(dotSize));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The margin is the shadow's full extent for the glow radius, rounded up so the blurred
        // edge is not cut off.
        const int m = int(std::ceil(PXShadow::extent(dotGlowRadius)));
        new PXOverhang(this, QMargins(m, m, m, m), [this](QPainter &p, const QRectF &target) {
            const qreal dpr = p.device()->devicePixelRatioF();
            // The target sits inset by the margins, so the whole drawing area starts at the origin
            // and is the target's size plus twice the inset on each axis.
            const QRectF bounds(QPointF(0, 0), target.size() + QSizeF(2 * target.x(), 2 * target.y()));
            // The glow image is rendered once and cached. It is rendered again only when the
            // device pixel ratio changes, for example when the window moves to a screen with a
            // different scale.
            if (m_glow.isNull() || m_glow.devicePixelRatio() != dpr) {
                QPainterPath circle;
                circle.addEllipse(target);
                m_glow = PXShadow::render(circle, bounds, dpr, dotGlowRadius, m_tint);
            }
            p.drawImage(bounds.topLeft(), m_glow);
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_tint);
        // Painted after the overhang's glow, so the solid dot sits on top of its halo.
        p.drawEllipse(QRectF(0, 0, dotSize, dotSize));
    }

private:
    QColor m_tint;
    QImage m_glow;
};

} // namespace

// Each listed classification has its own sentence. other breaks out of the switch and gets the
// sentence after it, as does any value outside the listed cases.
QString HeroCard::verdictSentence(PXDeviceClassification classification)
{
    switch (classification) {
    case PXDeviceClassification::confirmedCamera:
        return QStringLiteral("Strong evidence this device is a network camera.");
    case PXDeviceClassification::likelyCamera:
        return QStringLiteral("Several signals point to a network camera.");
    case PXDeviceClassification::possibleCamera:
        return QStringLiteral("Some signals are consistent with a camera.");
    case PXDeviceClassification::unknown:
        return QStringLiteral("Not enough information to identify this device.");
    case PXDeviceClassification::other:
        break;
    }
    return QStringLiteral("Identified as a device that is not a camera.");
}

std::optional<QString> HeroCard::addressLine(const PXScannerItem &item)
{
    const std::optional<QString> addr = item.addr();
    if (addr && *addr != item.name())
        return addr;
    return std::nullopt;
}

std::optional<QString> HeroCard::vendorLine(const PXScannerItem &item)
{
    const std::optional<QString> vendor = item.vendor();
    // A vendor that is present but empty counts as none, so no blank line is added under the name.
    if (vendor && !vendor->isEmpty())
        return vendor;
    return std::nullopt;
}

HeroCard::HeroCard(const PXScannerItem &item, QWidget *parent)
    : PXCardBackground(24, PXTheme::tint(item.classification()), parent)
{
    // The same tint the base class got, needed again for the child widgets.
    const QColor tint = PXTheme::tint(item.classification());
    setObjectName(QStringLiteral("heroCard"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    column->addLayout(top);
    top->addWidget(new PXIconBadge(PXScannerRow(item).symbol, tint, 60, this), 0, Qt::AlignVCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    auto *name = new PXFittedText(item.name(), PXTextStyles::font(PXTextStyle::title2, QFont::Bold), PXTheme::white, this);
    name->setObjectName(QStringLiteral("heroName"));
    name->setMaximumLines(2);
    // A long name may take up to two lines and scale down to 0.7 of its font size. It stays
    // selectable so it can be copied.
    name->setMinimumScaleFactor(0.7);
    name->setSelectable(true);
    names->addWidget(name);
    if (const auto address = addressLine(item)) {
        auto *line = new PXFittedText(*address,
                                      PXTextStyles::font(PXTextStyle::subheadline, std::nullopt, PXFontDesign::monospaced),
                                      PXTheme::textSecondary, this);
        line->setObjectName(QStringLiteral("heroAddress"));
        line->setMaximumLines(1);
        // Middle elision keeps both ends of a long address in view.
        line->setElideMode(Qt::ElideMiddle);
        names->addWidget(line);
    }
    if (const auto vendor = vendorLine(item)) {
        auto *line = new PXFittedText(*vendor, PXTextStyles::font(PXTextStyle::subheadline), PXTheme::textSecondary, this);
        line->setObjectName(QStringLiteral("heroVendor"));
        line->setMaximumLines(1);
        names->addWidget(line);
    }
    top->addLayout(names, 1);
    // The ring goes last in the top row, after the name column with stretch 1, so it sits at the
    // right edge.
    if (showsGauge(item))
        top->addWidget(new PXConfidenceRing(item.confidence(), tint, 62, this), 0, Qt::AlignVCenter);

    column->addWidget(new PXDivider(this));

    auto *verdict = new QWidget(this);
    verdict->setObjectName(QStringLiteral("heroVerdict"));
    auto *verdictColumn = new QVBoxLayout(verdict);
    verdictColumn->setContentsMargins(0, 0, 0, 0);
    verdictColumn->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new GlowDot(tint, verdict), 0, Qt::AlignVCenter);
    const QString title = PXDeviceClassifications::title(item.classification());
    auto *titleText = new PXFittedText(title, PXTextStyles::font(PXTextStyle::headline), tint, verdict);
    titleText->setObjectName(QStringLiteral("heroVerdictTitle"));
    titleRow->addWidget(titleText, 1, Qt::AlignVCenter);
    verdictColumn->addLayout(titleRow);
    const QString sentence = verdictSentence(item.classification());
    auto *sentenceText =
        new PXFittedText(sentence, PXTextStyles::font(PXTextStyle::subheadline), PXTheme::textSecondary, verdict);
    sentenceText->setObjectName(QStringLiteral("heroVerdictSentence"));
    verdictColumn->addWidget(sentenceText);
    // The dot carries no text, so the verdict's accessible name is the title and sentence joined
    // as two sentences.
    verdict->setAccessibleName(title + QStringLiteral(". ") + sentence);
    column->addWidget(verdict);
}
