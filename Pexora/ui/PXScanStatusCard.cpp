/*
 * A card button whose content is one label widget. The label paints the background, a tinted
 * plate, the state line, three counts and a chevron from the card's State, with a live dot centred
 * on the plate. Five view-model signals all lead to refresh, which takes a new State snapshot.
 * Only when the snapshot differs does refresh retint the dot, switch its activity, set the
 * accessible name and repaint. The static helpers depend only on a State, so tint, text and count
 * layout can be computed without painting. Counts carry their labels only when the labelled line
 * fits the space between the plate and the chevron.
 */
#include "Pexora/ui/PXScanStatusCard.h"

#include "Pexora/engine/PXScannerViewModel.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXLiveDot.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <array>
#include <cmath>

namespace {

// Each call builds a new font from the text style; nothing is cached.
QFont stateFont() { return PXTextStyles::font(PXTextStyle::subheadline, QFont::DemiBold); }
QFont numberFont() { return PXTextStyles::font(PXTextStyle::footnote, QFont::DemiBold); }
QFont countLabelFont() { return PXTextStyles::font(PXTextStyle::footnote); }
QFont chevronFont() { return PXTextStyles::font(PXTextStyle::footnote, QFont::DemiBold); }

struct Count {
    qint64 value;
    QColor dot;
    QString label;
};

// The order sets both the left-to-right painting order and the order summed by countLineWidth.
std::array<Count, 3> counts(const PXScanStatusCard::State &s)
{
    return {{{s.cameras, PXTheme::red, QStringLiteral("cameras")},
             {s.possible, PXTheme::yellow, QStringLiteral("possible")},
             {s.other, PXTheme::slate, QStringLiteral("other")}}};
}

// The width of one count: dot, gap and number, plus a gap and the label when labelled.
qreal countWidth(const Count &c, bool labelled)
{
    qreal w = PXScanStatusCard::countDot + PXScanStatusCard::countInnerSpacing
        + PXTextStyles::advance(numberFont(), PXScanStatusCard::countText(c.value), true);
    if (labelled)
        w += PXScanStatusCard::countInnerSpacing + QFontMetricsF(countLabelFont()).horizontalAdvance(c.label);
    return w;
}

// The card's label, drawn in one piece; the live dot is its one child.
class StatusCardLabel : public QWidget
{
public:
    explicit StatusCardLabel(PXScanStatusCard *card) : QWidget(card), m_card(card)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Rounded up so the fractional text metrics never clip.
        setFixedHeight(int(std::ceil(cardHeight())));
    }

    static qreal cardHeight()
    {
        // The state line, the gap, and the taller of the number and label lines.
        const qreal text = QFontMetricsF(stateFont()).height() + PXScanStatusCard::textSpacing
            + std::max(QFontMetricsF(numberFont()).height(), QFontMetricsF(countLabelFont()).height());
        // At least the 34-point plate, plus 14 points of padding above and below, so never under
        // 62 points.
        return std::max(PXScanStatusCard::dotPlate, text) + 2 * PXScanStatusCard::padding;
    }

    QSize sizeHint() const override { return {320, int(std::ceil(cardHeight()))}; }
    QSize minimumSizeHint() const override { return {120, int(std::ceil(cardHeight()))}; }

    QRectF plateRect() const
    {
        const qreal side = PXScanStatusCard::dotPlate;
        // Vertically centred, so it depends on the current height; resizeEvent reads it to place
        // the dot.
        return {PXScanStatusCard::padding, (QWidget::height() - side) / 2.0, side, side};
    }

    qreal countAreaWidth() const
    {
        const qreal chevron = PXSymbol::glyphExtent(chevronFont().pixelSize());
        // Works out to the same width as `available` in paintEvent: width − 2·padding − plate −
        // 2·spacing − chevron. That is why currentCountLayout agrees with what is painted;
        // paintEvent additionally clamps the width at 0.
        return width() - 2 * PXScanStatusCard::padding - PXScanStatusCard::dotPlate - 2 * PXScanStatusCard::spacing - chevron;
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (auto *dot = m_card->liveDot()) {
            const QPointF c = plateRect().center();
            // The dot's centre is rounded to a whole pixel on the plate's centre, and moved on
            // every resize because the plate follows the height.
            dot->move(int(std::round(c.x() - dot->width() / 2.0)), int(std::round(c.y() - dot->height() / 2.0)));
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // A fresh copy of the card's state each paint, so paint reflects the last refresh.
        const PXScanStatusCard::State s = m_card->state();
        const QColor tint = PXScanStatusCard::cardTint(s);
        PXCardBackground::paint(p, r, PXScanStatusCard::cornerRadius, std::nullopt);

        const QRectF plate = plateRect();
        p.setPen(Qt::NoPen);
        p.setBrush(PXTheme::withOpacity(tint, 0.12));
        p.drawEllipse(plate);

        const qreal chevronSide = PXSymbol::glyphExtent(chevronFont().pixelSize());
        const QRectF chevron(r.right() - PXScanStatusCard::padding - chevronSide, r.center().y() - chevronSide / 2,
                             chevronSide, chevronSide);
        PXSymbol::draw(p, chevron, QStringLiteral("chevron.right"), PXTheme::textTertiary, chevronFont().pixelSize());

        const qreal left = plate.right() + PXScanStatusCard::spacing;
        const QFontMetricsF sm(stateFont());
        const QFontMetricsF nm(numberFont());
        const qreal lineH = std::max(nm.height(), QFontMetricsF(countLabelFont()).height());
        // Centres the two-line block (state line, gap, count line) on the card's middle.
        const qreal top = r.center().y() - (sm.height() + PXScanStatusCard::textSpacing + lineH) / 2;
        const qreal available = std::max<qreal>(0, chevron.left() - PXScanStatusCard::spacing - left);
        p.setFont(stateFont());
        p.setPen(PXTheme::white);
        p.drawText(QPointF(left, top + sm.ascent()),
                   sm.elidedText(PXScanStatusCard::stateText(s), Qt::ElideRight, available));

        const bool labelled = PXScanStatusCard::countLayout(s, available) == PXScanStatusCard::CountLayout::labelled;
        // The vertical centre of the count line, where the dots and text are centred.
        const qreal mid = top + sm.height() + PXScanStatusCard::textSpacing + lineH / 2;
        qreal x = left;
        for (const Count &c : counts(s)) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.dot);
            p.drawEllipse(QRectF(x, mid - PXScanStatusCard::countDot / 2, PXScanStatusCard::countDot, PXScanStatusCard::countDot));
            x += PXScanStatusCard::countDot + PXScanStatusCard::countInnerSpacing;
            const QString number = PXScanStatusCard::countText(c.value);
            p.setPen(PXTheme::white);
            // A baseline of mid + (ascent − descent)/2 centres the glyph box on mid.
            PXTextStyles::drawText(p, QPointF(x, mid + (nm.ascent() - nm.descent()) / 2), numberFont(), number, true);
            x += PXTextStyles::advance(numberFont(), number, true);
            if (labelled) {
                x += PXScanStatusCard::countInnerSpacing;
                const QFontMetricsF lm(countLabelFont());
                p.setFont(countLabelFont());
                p.setPen(PXTheme::textSecondary);
                p.drawText(QPointF(x, mid + (lm.ascent() - lm.descent()) / 2), c.label);
                x += lm.horizontalAdvance(c.label);
            }
            x += PXScanStatusCard::countSpacing;
        }
    }

private:
    PXScanStatusCard *m_card;
};

} // namespace

PXScanStatusCard::PXScanStatusCard(PXScannerViewModel &viewModel, std::function<void()> onTap, QWidget *parent)
    : PXButton(PXCardButtonStyle{}, parent), m_viewModel(viewModel)
{
    setCornerRadius(cornerRadius);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *label = new StatusCardLabel(this);
    m_label = label;
    m_dot = new PXLiveDot(PXTheme::accent, false, label);
    setContent(label);
    setAccessibleDescription(QStringLiteral("Shows the scan summary"));
    // The callback is moved into the lambda, and an empty one is ignored.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    connect(&viewModel, &PXScannerViewModel::isScanningChanged, this, &PXScanStatusCard::refresh);
    connect(&viewModel, &PXScannerViewModel::scanIncompleteChanged, this, &PXScanStatusCard::refresh);
    connect(&viewModel, &PXScannerViewModel::camerasCountChanged, this, &PXScanStatusCard::refresh);
    // Unknown devices are what the card shows as possible.
    connect(&viewModel, &PXScannerViewModel::unknownCountChanged, this, &PXScanStatusCard::refresh);
    connect(&viewModel, &PXScannerViewModel::otherCountChanged, this, &PXScanStatusCard::refresh);
    m_state.cameras = -1; // so that the first refresh applies everything
    refresh();
}

void PXScanStatusCard::refresh()
{
    const State s{m_viewModel.isScanning(), m_viewModel.scanIncomplete(), m_viewModel.camerasCount(),
                  m_viewModel.unknownCount(), m_viewModel.otherCount()};
    // Identical snapshots do nothing, so repeated signals cost no repaint.
    if (s == m_state)
        return;
    m_state = s;
    m_dot->setTint(cardTint(s));
    m_dot->setActive(s.isScanning);
    setAccessibleName(accessibilityLabel(s));
    m_label->update();
}

QString PXScanStatusCard::stateText(const State &s)
{
    if (s.isScanning)
        return QStringLiteral("Scanning network\u2026");
    return s.scanIncomplete ? QStringLiteral("Scan incomplete") : QStringLiteral("Scan complete");
}

// Order decides ties: scanning beats everything, and cameras beat possible. For example, a
// finished scan with 0 cameras and 2 possible is orange even when complete.
QColor PXScanStatusCard::cardTint(const State &s)
{
    if (s.isScanning)
        return PXTheme::accent;
    if (s.cameras >= 1)
        return PXTheme::red;
    if (s.possible >= 1)
        return PXTheme::orange;
    if (s.scanIncomplete)
        return PXTheme::orange;
    return PXTheme::green;
}

QString PXScanStatusCard::accessibilityLabel(const State &s)
{
    // Plain numbers, unlike countText's grouped ones: "Scan complete. 3 cameras, 0 possible, 12
    // other".
    return stateText(s) + QStringLiteral(". ") + QString::number(s.cameras) + QStringLiteral(" cameras, ")
        + QString::number(s.possible) + QStringLiteral(" possible, ") + QString::number(s.other) + QStringLiteral(" other");
}

qreal PXScanStatusCard::countLineWidth(const State &s, CountLayout layout)
{
    qreal w = 0;
    for (const Count &c : counts(s))
        w += countWidth(c, layout == CountLayout::labelled);
    // Two countSpacing gaps separate the three counts.
    return w + 2 * countSpacing;
}

PXScanStatusCard::CountLayout PXScanStatusCard::countLayout(const State &s, qreal width)
{
    // An exact fit still counts as fitting.
    return countLineWidth(s, CountLayout::labelled) <= width ? CountLayout::labelled : CountLayout::bare;
}

QString PXScanStatusCard::countText(qint64 value)
{
    return QLocale().toString(value);
}

PXScanStatusCard::CountLayout PXScanStatusCard::currentCountLayout() const
{
    // The cast holds because m_label is always the StatusCardLabel made in the constructor.
    return countLayout(m_state, static_cast<StatusCardLabel *>(m_label)->countAreaWidth());
}
