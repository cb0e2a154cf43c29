/*
 * Paints one row of the scanner list as a button, either as a placeholder with a turning spinner
 * and a waiting message or as a device card with an icon badge, name, description, classification
 * line and confidence meter. `deviceLayout` and `placeholderTextHeight` measure the same lines
 * that the paint helpers draw, so `rowHeight` and the painting always agree on size. Animation
 * frames come from a shared clock: the widget subscribes only while visible and while a spinner
 * turns or a press spring is still moving. Presses drive that spring, and `paintEvent` turns its
 * value into a scale and an opacity for the whole card.
 */
#include "Pexora/ui/PXScannerItemView.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXCardButtonStyle.h"
#include "Pexora/ui/PXConfidenceMeter.h"
#include "Pexora/ui/PXDisplayText.h"
#include "Pexora/ui/PXIconBadge.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

// Letter spacing of the classification title at full size; it shrinks together with the font.
constexpr qreal classificationTracking = 0.8;
constexpr qreal classificationMinScale = 0.75;
constexpr qreal dotSize = 6;
constexpr qreal dotSpacing = 5;
constexpr qreal spinnerSide = 20;
constexpr int spinnerSpokes = 8;
// Seconds per full turn of the spinner.
constexpr double spinnerPeriod = 0.8;

QFont nameFont() { return PXTextStyles::font(PXTextStyle::body, QFont::DemiBold); }
QFont descriptionFont() { return PXTextStyles::font(PXTextStyle::footnote, std::nullopt, PXFontDesign::monospaced); }
QFont classificationFont() { return PXTextStyles::tracked(PXTextStyles::font(PXTextStyle::caption2, QFont::Bold), classificationTracking); }
QFont confidenceFont() { return PXTextStyles::font(PXTextStyle::footnote, QFont::DemiBold); }
QFont messageFont() { return PXTextStyles::font(PXTextStyle::footnote); }

qreal lineHeight(const QFont &font) { return QFontMetricsF(font).height(); }

// Draws `text` on one line inside `box`, vertically centred, elided where it does not fit.
void drawLine(QPainter &p, const QRectF &box, const QFont &font, const QColor &color, const QString &text,
              Qt::TextElideMode mode)
{
    const QFontMetricsF fm(font);
    const QString shown = fm.elidedText(text, mode, box.width());
    p.setFont(font);
    p.setPen(color);
    // The baseline sits at the box centre plus half of ascent minus descent. With ascent 12,
    // descent 4 and centre 20, it lands at 24, and the glyphs span 12–28 around the centre.
    p.drawText(QPointF(box.left(), box.center().y() + (fm.ascent() - fm.descent()) / 2), shown);
}

// A zero `confidenceWidth` means the row has no confidence column.
struct DeviceLayout {
    qreal textHeight = 0;
    qreal confidenceWidth = 0;
    qreal confidenceHeight = 0;
};

DeviceLayout deviceLayout(const PXScannerRow &row)
{
    DeviceLayout l;
    l.textHeight = lineHeight(nameFont());
    // The description adds a line only when its single-line form is non-empty.
    if (!PXScannerItemView::displayDescription(row).isEmpty())
        l.textHeight += PXScannerItemView::textSpacing + lineHeight(descriptionFont());
    if (PXScannerItemView::showsClassificationLine(row))
        l.textHeight += PXScannerItemView::textSpacing + PXScannerItemView::classificationTopPadding
            + lineHeight(classificationFont());
    if (PXScannerItemView::showsConfidence(row)) {
        const QSizeF meter = PXConfidenceMeter::meterSize(PXScannerItemView::meterSegmentWidth);
        const QFont f = confidenceFont();
        // The confidence column is as wide as the wider of the meter and the percentage text.
        l.confidenceWidth = std::max(meter.width(), PXTextStyles::advance(f, PXScannerItemView::confidenceText(row), true));
        l.confidenceHeight = lineHeight(f) + PXScannerItemView::confidenceSpacing + meter.height();
    }
    return l;
}

qreal placeholderTextHeight()
{
    return lineHeight(nameFont()) + PXScannerItemView::placeholderTextSpacing + lineHeight(messageFont());
}

void paintSpinner(QPainter &p, const QRectF &box, const QColor &tint, double turn)
{
    // Spokes that fade behind the leading one, which steps round the circle.
    const QPointF c = box.center();
    const qreal outer = box.width() / 2;
    const qreal inner = outer * 0.45;
    // `turn` runs over [0, 1); turn 0.3 gives floor(2.4) = 2, so spoke 2 leads.
    const int lead = int(std::floor(turn * spinnerSpokes)) % spinnerSpokes;
    p.save();
    for (int i = 0; i < spinnerSpokes; ++i) {
        // Age counts the spokes since the lead passed this one: with lead 2, spoke 2 has age 0 at
        // full opacity and spoke 3 has age 7 at 0.2.
        const int age = (lead - i + spinnerSpokes) % spinnerSpokes;
        const qreal opacity = 1.0 - 0.8 * age / (spinnerSpokes - 1);
        // The angle starts at −π/2, so spoke 0 points straight up; because screen y grows
        // downward, the spokes follow clockwise.
        const double a = 2 * std::numbers::pi * i / spinnerSpokes - std::numbers::pi / 2;
        const QPointF dir(std::cos(a), std::sin(a));
        p.setPen(QPen(PXTheme::withOpacity(tint, opacity), 2.2, Qt::SolidLine, Qt::RoundCap));
        // Each spoke stops half the pen width short of the edge, so its round cap stays inside the
        // box.
        p.drawLine(c + dir * inner, c + dir * (outer - 1.1));
    }
    p.restore();
}

void paintPlaceholder(QPainter &p, const QRectF &rect, const PXScannerRow &row, double turn)
{
    const QRectF content = rect.adjusted(PXScannerItemView::placeholderPadding, PXScannerItemView::placeholderPadding,
                                         -PXScannerItemView::placeholderPadding, -PXScannerItemView::placeholderPadding);
    const qreal side = PXScannerItemView::badgeSize;
    const QRectF plate(content.left(), content.center().y() - side / 2, side, side);
    p.fillPath(PXShapes::continuousRoundedRect(plate, PXScannerItemView::spinnerPlateRadius),
               PXTheme::withOpacity(PXTheme::accent, 0.08));
    paintSpinner(p, QRectF(plate.center() - QPointF(spinnerSide / 2, spinnerSide / 2), QSizeF(spinnerSide, spinnerSide)),
                 PXTheme::accent, turn);

    const qreal left = plate.right() + PXScannerItemView::spacing;
    // A box too narrow for text gets a width of zero rather than a negative one.
    const qreal width = std::max<qreal>(0, content.right() - left);
    const qreal nameHeight = lineHeight(nameFont());
    // The name and message lines are centred as one block beside the plate.
    const qreal top = content.center().y() - placeholderTextHeight() / 2;
    drawLine(p, QRectF(left, top, width, nameHeight), nameFont(), PXTheme::white, PXScannerItemView::displayName(row),
             Qt::ElideMiddle);
    drawLine(p, QRectF(left, top + nameHeight + PXScannerItemView::placeholderTextSpacing, width, lineHeight(messageFont())),
             messageFont(), PXTheme::textSecondary, PXScannerItemView::placeholderMessage(), Qt::ElideRight);

    // A 1 px accent border, inset so it stays inside the card's rounded outline.
    p.strokePath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(rect, 1), PXScannerItemView::cornerRadius - 0.5),
                 QPen(PXTheme::withOpacity(PXTheme::accent, 0.28), 1));
}

void paintClassificationLine(QPainter &p, const QRectF &box, const PXScannerRow &row, const QColor &tint)
{
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QRectF(box.left(), box.center().y() - dotSize / 2, dotSize, dotSize));
    const QString title = PXDeviceClassifications::title(row.classification).toUpper();
    const QRectF textBox(box.left() + dotSize + dotSpacing, box.top(), std::max<qreal>(0, box.width() - dotSize - dotSpacing),
                         box.height());
    QFont f = classificationFont();
    const qreal natural = QFontMetricsF(f).horizontalAdvance(title);
    // With a natural width of 100 and 80 available, the scale is 0.8; a 12 px font then becomes
    // floor(9.6) = 9 px. At 50 available the scale stops at 0.75 and the rest is elided.
    if (natural > textBox.width() && natural > 0) {
        // Shrink first, down to three quarters, then truncate.
        const qreal scale = std::max(classificationMinScale, textBox.width() / natural);
        f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * scale))));
        f.setLetterSpacing(QFont::AbsoluteSpacing, classificationTracking * scale);
    }
    drawLine(p, textBox, f, tint, title, Qt::ElideRight);
}

void paintDevice(QPainter &p, const QRectF &rect, const PXScannerRow &row, bool highlighted)
{
    const QColor tint = PXScannerItemView::tint(row);
    // Only the three camera classifications tint the card's background.
    PXCardBackground::paint(p, rect, PXScannerItemView::cornerRadius, PXScannerItemView::cardTint(row));

    const QRectF content = rect.adjusted(PXScannerItemView::paddingH, PXScannerItemView::paddingV,
                                         -PXScannerItemView::paddingH, -PXScannerItemView::paddingV);
    const qreal side = PXScannerItemView::badgeSize;
    PXIconBadge::paint(p, QRectF(content.left(), content.center().y() - side / 2, side, side), row.symbol, tint);

    const DeviceLayout l = deviceLayout(row);
    const qreal textLeft = content.left() + side + PXScannerItemView::spacing;
    // The text column leaves a minimum trailing gap and, when confidence is shown, room for the
    // confidence column plus spacing.
    qreal textRight = content.right() - PXScannerItemView::spacing - PXScannerItemView::trailingMinSpacing;
    if (l.confidenceWidth > 0)
        textRight -= PXScannerItemView::spacing + l.confidenceWidth;
    const qreal width = std::max<qreal>(0, textRight - textLeft);

    // The lines below must be added in the same order and with the same gaps that `deviceLayout`
    // summed, or the block will not be centred.
    qreal y = content.center().y() - l.textHeight / 2;
    const qreal nameHeight = lineHeight(nameFont());
    drawLine(p, QRectF(textLeft, y, width, nameHeight), nameFont(), PXTheme::white, PXScannerItemView::displayName(row),
             Qt::ElideMiddle);
    y += nameHeight;
    const QString description = PXScannerItemView::displayDescription(row);
    if (!description.isEmpty()) {
        y += PXScannerItemView::textSpacing;
        const qreal h = lineHeight(descriptionFont());
        drawLine(p, QRectF(textLeft, y, width, h), descriptionFont(), PXTheme::textSecondary, description, Qt::ElideMiddle);
        y += h;
    }
    if (PXScannerItemView::showsClassificationLine(row)) {
        y += PXScannerItemView::textSpacing + PXScannerItemView::classificationTopPadding;
        paintClassificationLine(p, QRectF(textLeft, y, width, lineHeight(classificationFont())), row, tint);
    }

    if (l.confidenceWidth > 0) {
        const QFont f = confidenceFont();
        const QFontMetricsF fm(f);
        const QString text = PXScannerItemView::confidenceText(row);
        // The percentage sits above the meter, both right-aligned and centred vertically as one
        // block.
        const qreal top = content.center().y() - l.confidenceHeight / 2;
        const qreal textWidth = PXTextStyles::advance(f, text, true);
        p.setPen(tint);
        PXTextStyles::drawText(p, QPointF(content.right() - textWidth, top + fm.ascent()), f, text, true);
        const QSizeF meter = PXConfidenceMeter::meterSize(PXScannerItemView::meterSegmentWidth);
        const QRectF meterRect(content.right() - meter.width(), top + fm.height() + PXScannerItemView::confidenceSpacing,
                               meter.width(), meter.height());
        PXConfidenceMeter::drawMeter(p, meterRect, PXConfidenceMeter::computeMeterState(row.confidence), tint,
                                     PXScannerItemView::meterSegmentWidth);
    }

    if (highlighted) {
        // The highlight border is inset by its own width, with the corner radius reduced so it
        // follows the card's outline.
        p.strokePath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(rect, PXScannerItemView::highlightWidth),
                                                     PXScannerItemView::cornerRadius - PXScannerItemView::highlightWidth / 2),
                     QPen(PXTheme::accent, PXScannerItemView::highlightWidth));
    }
}

} // namespace

PXScannerItemView::PXScannerItemView(const PXScannerRow &row, QWidget *parent) : QAbstractButton(parent), m_row(row)
{
    // The height is fixed by `applyRow`, while the width follows the list.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list keeps the keyboard focus; its arrow keys move the selection instead.
    setFocusPolicy(Qt::NoFocus);
    applyRow();
    // Switching reduced motion on or off decides whether a placeholder still needs frames.
    connect(&PXMotion::instance(), &PXMotion::reduceMotionChanged, this, &PXScannerItemView::updateSubscription);
    connect(this, &QAbstractButton::pressed, this, [this] { pressChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressChanged(false); });
}

PXScannerItemView::~PXScannerItemView()
{
    // The clock drops this widget before it goes away.
    PXAnimationClock::instance().unsubscribe(this);
}

bool PXScannerItemView::setRow(const PXScannerRow &row)
{
    // Returns false and repaints nothing when the row is unchanged, and true after any real
    // change.
    if (row == m_row)
        return false;
    const bool heightChanged = rowHeight(row) != rowHeight(m_row);
    m_row = row;
    ++m_rowChanges;
    applyRow();
    // The layout is asked to recompute only when the row's height actually changed.
    if (heightChanged)
        updateGeometry();
    update();
    return true;
}

void PXScannerItemView::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void PXScannerItemView::applyRow()
{
    setAccessibleName(displayName(m_row));
    setAccessibleDescription(m_row.isPlaceholder ? placeholderMessage() : accessibilityValue(m_row));
    // Fractional heights round up, so 57.3 becomes 58.
    setFixedHeight(int(std::ceil(rowHeight(m_row))));
    updateSubscription();
}

QString PXScannerItemView::displayName(const PXScannerRow &row)
{
    return PXDisplayText::line(row.name);
}

QString PXScannerItemView::displayDescription(const PXScannerRow &row)
{
    return PXDisplayText::line(row.description);
}

QString PXScannerItemView::accessibilityValue(const PXScannerRow &row)
{
    QStringList parts;
    // The assessment comes first, then the description, joined by ", "; when neither exists, the
    // result is empty.
    if (row.assessment && !row.assessment->isEmpty())
        parts.append(PXDisplayText::line(*row.assessment));
    const QString description = displayDescription(row);
    if (!description.isEmpty())
        parts.append(description);
    return parts.join(QStringLiteral(", "));
}

QColor PXScannerItemView::tint(const PXScannerRow &row)
{
    return PXTheme::tint(row.classification);
}

std::optional<QColor> PXScannerItemView::cardTint(const PXScannerRow &row)
{
    switch (row.classification) {
    case PXDeviceClassification::confirmedCamera:
    case PXDeviceClassification::likelyCamera:
    case PXDeviceClassification::possibleCamera:
        return tint(row);
    case PXDeviceClassification::unknown:
    case PXDeviceClassification::other:
        break;
    }
    return std::nullopt;
}

QString PXScannerItemView::confidenceText(const PXScannerRow &row)
{
    // A confidence of 87 reads "87%".
    return QString::number(row.confidence) + QLatin1Char('%');
}

QString PXScannerItemView::placeholderMessage()
{
    return QStringLiteral("Listening for devices. This takes a few seconds.");
}

qreal PXScannerItemView::rowHeight(const PXScannerRow &row)
{
    if (row.isPlaceholder)
        return std::max(badgeSize, placeholderTextHeight()) + 2 * placeholderPadding;
    const DeviceLayout l = deviceLayout(row);
    // The tallest of the badge, the text block and the confidence column, plus vertical padding on
    // both sides.
    return std::max({badgeSize, l.textHeight, l.confidenceHeight}) + 2 * paddingV;
}

void PXScannerItemView::paintRow(QPainter &painter, const QRectF &rect, const PXScannerRow &row, bool highlighted,
                                 double spinnerTurn)
{
    // Save and restore keep the caller's painter state untouched.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (row.isPlaceholder)
        paintPlaceholder(painter, rect, row, spinnerTurn);
    else
        paintDevice(painter, rect, row, highlighted);
    painter.restore();
}

QSize PXScannerItemView::sizeHint() const
{
    return {320, int(std::ceil(rowHeight(m_row)))};
}

QSize PXScannerItemView::minimumSizeHint() const
{
    // The narrowest width still fits the badge and its horizontal padding.
    return {int(badgeSize + 2 * paddingH), int(std::ceil(rowHeight(m_row)))};
}

qreal PXScannerItemView::pressAmount() const
{
    return m_spring.value(PXAnimationClock::instance().now());
}

void PXScannerItemView::pressChanged(bool pressed)
{
    // The spring heads to 1 on press and back to 0 on release, starting from its current value;
    // subscribing keeps frames coming until it settles.
    m_spring.setTarget(pressed ? 1 : 0, PXAnimationClock::instance().now());
    updateSubscription();
    update();
}

void PXScannerItemView::updateSubscription()
{
    // Frames are needed while a placeholder's spinner turns and while a press settles.
    auto &clock = PXAnimationClock::instance();
    const bool spinning = m_row.isPlaceholder && !PXMotion::instance().reduceMotion();
    // Frames are requested only while the card is visible.
    clock.setSubscribed(this, isVisible() && (spinning || !m_spring.isSettled(clock.now())));
}

bool PXScannerItemView::hitButton(const QPoint &pos) const
{
    // Only points inside the rounded outline count as hits; the 0.5 offset tests the centre of
    // each pixel, so clicks in the cut-off corners do nothing.
    return PXShapes::continuousRoundedRect(QRectF(rect()), cornerRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void PXScannerItemView::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    updateSubscription();
}

void PXScannerItemView::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    PXAnimationClock::instance().unsubscribe(this);
    // The spring snaps to rest, so a card hidden mid-press shows up unpressed again.
    m_spring.jumpTo(0);
}

void PXScannerItemView::paintEvent(QPaintEvent *)
{
    auto &clock = PXAnimationClock::instance();
    const double now = clock.now();
    // When a device card's press has settled but it still receives frames, the subscription is
    // rechecked after this paint through the event loop rather than during it.
    if (clock.isSubscribed(this) && !m_row.isPlaceholder && m_spring.isSettled(now))
        QMetaObject::invokeMethod(this, &PXScannerItemView::updateSubscription, Qt::QueuedConnection);
    QPainter p(this);
    double turn = 0;
    if (m_row.isPlaceholder && !PXMotion::instance().reduceMotion())
        turn = std::fmod(now, spinnerPeriod) / spinnerPeriod;
    // The card button style: a press shrinks the card a little about its centre and dims it.
    const PXCardButtonStyle::Appearance a = PXCardButtonStyle::appearance(std::clamp(m_spring.value(now), 0.0, 1.2));
    const QRectF r(rect());
    p.setOpacity(a.opacity);
    // Translating to the centre, scaling and translating back makes the card shrink about its
    // centre.
    p.translate(r.center());
    p.scale(a.scale, a.scale);
    p.translate(-r.center());
    paintRow(p, r, m_row, m_highlighted, turn);
}
