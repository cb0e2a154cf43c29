/*
 * A fixed-size chip widget with a hairline-bordered rounded background and monospaced text in a
 * tint colour. Its size and its drawing are exposed as static functions, so other code can measure
 * and paint the same chip without creating a widget. sizeHint() and paintEvent() both use
 * naturalSize(), so the widget always paints at the size it asks for.
 */
#include "Pexora/ui/PXTag.h"

#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

PXTag::PXTag(const QString &text, const QColor &tint, QWidget *parent) : QWidget(parent), m_text(text), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// A text change alters the natural size, so geometry is invalidated as well as repainted; setTint
// only repaints.
void PXTag::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PXTag::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

QFont PXTag::textFont()
{
    return PXTextStyles::font(PXTextStyle::caption2, QFont::DemiBold, PXFontDesign::monospaced);
}

QSizeF PXTag::naturalSize(const QString &text)
{
    const QFontMetricsF fm(textFont());
    // Padding is added on both sides, then rounded up. Example: an advance of 40.3 and a height of
    // 13.2 give a size of 55 by 20.
    return {std::ceil(fm.horizontalAdvance(text) + 2 * paddingH), std::ceil(fm.height() + 2 * paddingV)};
}

void PXTag::paint(QPainter &painter, const QRectF &rect, const QString &text, const QColor &tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is stroked on the rect returned by PXShapes::strokeInset, with a radius half a
    // unit smaller than the fill's.
    painter.fillPath(PXShapes::continuousRoundedRect(rect, cornerRadius), PXTheme::chipFill);
    painter.strokePath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(rect, 1), cornerRadius - 0.5),
                       QPen(PXTheme::hairline, 1));
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    painter.setFont(font);
    painter.setPen(tint);
    // Puts the baseline so that the span from ascent to descent is centred vertically in rect.
    const qreal baseline = rect.center().y() + (fm.ascent() - fm.descent()) / 2;
    painter.drawText(QPointF(rect.left() + paddingH, baseline), text);
    painter.restore();
}

QSize PXTag::sizeHint() const
{
    const QSizeF s = naturalSize(m_text);
    // Truncation loses nothing, because naturalSize has already rounded both values up.
    return QSize(int(s.width()), int(s.height()));
}

void PXTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Drawn at its natural size even when a layout squeezes the widget: the text overflows
    // instead of being cut.
    paint(p, QRectF(QPointF(0, 0), naturalSize(m_text)), m_text, m_tint);
}
