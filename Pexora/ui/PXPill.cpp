/*
 * Draws a small capsule label, a tinted fill and outline around an optional symbol followed by
 * bold tracked caption text. layout() computes the size and the positions of the symbol and
 * baseline from the text and symbol alone. The static paint() uses that layout to draw into any
 * rect, and the widget's sizeHint and paintEvent both reuse it, so measured and drawn sizes always
 * agree. Setters change only what they affect: text and symbol also update the geometry, while
 * tint only repaints.
 */
#include "Pexora/ui/PXPill.h"

#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// The symbol glyph's point size; glyphExtent turns it into the square the symbol occupies.
constexpr qreal symbolPointSize = 10; // caption2

} // namespace

PXPill::PXPill(const QString &text, const QString &symbol, const QColor &tint, QWidget *parent)
    : QWidget(parent), m_text(text), m_symbol(symbol), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void PXPill::setText(const QString &text)
{
    // An unchanged value is ignored, which avoids needless relayouts and repaints.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PXPill::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

void PXPill::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

QFont PXPill::textFont()
{
    return PXTextStyles::tracked(PXTextStyles::font(PXTextStyle::caption2, QFont::Bold), tracking);
}

// With no symbol, a text advance of 40 and a font height of 13 give a size of ceil(40+18) ×
// ceil(13+10), which is 58 × 23. The text then starts at x = 9.
PXPill::Layout PXPill::layout(const QString &text, const QString &symbol)
{
    const QFont font = textFont();
    const QFontMetricsF fm(font);
    const qreal textWidth = fm.horizontalAdvance(text);
    const qreal symbolSide = symbol.isEmpty() ? 0 : PXSymbol::glyphExtent(symbolPointSize);
    const qreal contentHeight = std::max(fm.height(), symbolSide);
    // The spacing is added only when a symbol precedes the text.
    const qreal contentWidth = textWidth + (symbol.isEmpty() ? 0 : symbolSide + spacing);

    Layout l;
    l.size = QSizeF(std::ceil(contentWidth + 2 * paddingH), std::ceil(contentHeight + 2 * paddingV));
    const qreal midY = l.size.height() / 2;
    // Content is centred horizontally; the ceil on the size can leave up to a pixel of extra
    // slack.
    qreal x = (l.size.width() - contentWidth) / 2;
    if (!symbol.isEmpty()) {
        l.symbolRect = QRectF(x, midY - symbolSide / 2, symbolSide, symbolSide);
        x += symbolSide + spacing;
    }
    // Moving the baseline down by half of (ascent − descent) from the middle centres the
    // ascent-to-descent band vertically.
    l.textBaseline = QPointF(x, midY + (fm.ascent() - fm.descent()) / 2);
    return l;
}

void PXPill::paint(QPainter &painter, const QRectF &rect, const QString &text, const QString &symbol,
                   const QColor &tint)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(PXShapes::capsule(rect), PXTheme::withOpacity(tint, fillOpacity));
    // The 1-pixel stroke follows an outline inset from the rect, so it stays inside the fill's
    // edge.
    painter.strokePath(PXShapes::capsule(PXShapes::strokeInset(rect, 1)), QPen(PXTheme::withOpacity(tint, strokeOpacity), 1));
    const Layout l = layout(text, symbol);
    // When the rect is larger than the natural size, the layout is centred in it.
    const QPointF offset = rect.topLeft() + QPointF((rect.width() - l.size.width()) / 2, (rect.height() - l.size.height()) / 2);
    if (!symbol.isEmpty())
        PXSymbol::draw(painter, l.symbolRect.translated(offset), symbol, tint, symbolPointSize);
    painter.setPen(tint);
    painter.setFont(textFont());
    painter.drawText(l.textBaseline + offset, text);
    painter.restore();
}

QSize PXPill::sizeHint() const
{
    const QSizeF s = layout(m_text, m_symbol).size;
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

void PXPill::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // The key holds every input the painting depends on apart from size and pixel ratio, which are
    // passed separately. NUL separators stop text and symbol pairs that join to the same string
    // from sharing a key. HexArgb keeps alpha in the tint.
    const QString key = m_text + QChar(0) + m_symbol + QChar(0) + m_tint.name(QColor::HexArgb);
    m_cache.draw(p, event->region(), size(), devicePixelRatioF(), key,
                 [this](QPainter &cp) { paint(cp, rect(), m_text, m_symbol, m_tint); });
}
