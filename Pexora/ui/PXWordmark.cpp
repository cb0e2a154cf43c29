/*
 * Draws the logotype: a gradient rounded square with a camera symbol and an amber dot, followed by
 * the name in two colours. layout() derives every rectangle, font and offset from one size value
 * and is used for the size hint, for painting and for the glow. The glow is drawn outside the
 * widget's bounds by a PXOverhang child. It is cached as an image and rebuilt when the size or the
 * device pixel ratio changes.
 */
#include "Pexora/ui/PXWordmark.h"

#include "Pexora/ui/PXOverhang.h"
#include "Pexora/ui/PXShadow.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal glowOpacity = 0.45;

// The overhang margin is the extent PXShadow gives for the glow radius (0.4 × size), rounded up.
int glowMargin(qreal size)
{
    return int(std::ceil(PXShadow::extent(0.4 * size)));
}

} // namespace

PXWordmark::PXWordmark(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Pexora"));
    const int m = glowMargin(size);
    // Margins are equal on all four sides, so the glow has room around the glyph in every
    // direction; the overhang paints through paintGlow.
    m_glow = new PXOverhang(this, QMargins(m, m, m, m), [this](QPainter &p, const QRectF &t) { paintGlow(p, t); });
}

void PXWordmark::setMarkSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    // Clearing the cache forces the glow to be rendered again at the new size.
    m_glowCache = QImage();
    const int m = glowMargin(size);
    m_glow->setMargins(QMargins(m, m, m, m));
    updateGeometry();
    update();
}

PXWordmark::Layout PXWordmark::layout(qreal size)
{
    Layout l;
    l.firstRun = tr("Pex");
    l.secondRun = tr("ora");
    l.nameFont = PXTextStyles::tracked(PXTextStyles::systemFont(size, QFont::Bold), -0.3);
    const QFontMetricsF fm(l.nameFont);
    // Example at size 20: the glyph side is 29, the gap to the name is 6, and the dot has side 5.2
    // with its centre 6.6 right of and 6.6 above the glyph's centre.
    const qreal glyphSide = 1.45 * size;
    const qreal nameWidth = fm.horizontalAdvance(l.firstRun + l.secondRun);
    // The height is the taller of the glyph and the text line; the glyph is centred vertically
    // within it.
    const qreal height = std::max(glyphSide, fm.height());
    l.size = QSizeF(std::ceil(glyphSide + 0.3 * size + nameWidth), std::ceil(height));
    l.glyph = QRectF(0, (height - glyphSide) / 2, glyphSide, glyphSide);
    l.glyphRadius = 0.32 * size;
    l.symbolPointSize = 0.6 * size;
    const qreal dotSide = 0.26 * size;
    const QPointF dotCentre = l.glyph.center() + QPointF(0.33 * size, -0.33 * size);
    l.dot = QRectF(dotCentre - QPointF(dotSide / 2, dotSide / 2), QSizeF(dotSide, dotSide));
    // The name starts after the glyph and the gap, with its ascent-to-descent span centred
    // vertically in the height.
    l.nameBaseline = QPointF(glyphSide + 0.3 * size, height / 2 + (fm.ascent() - fm.descent()) / 2);
    l.glowRadius = 0.4 * size;
    return l;
}

void PXWordmark::paint(QPainter &painter, const Layout &l)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(PXShapes::continuousRoundedRect(l.glyph, l.glyphRadius), PXTheme::brandGradient(l.glyph));
    PXSymbol::draw(painter, l.glyph, QStringLiteral("video.fill"), Qt::white, l.symbolPointSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PXTheme::amber);
    painter.drawEllipse(l.dot);

    painter.setFont(l.nameFont);
    painter.setPen(Qt::white);
    painter.drawText(l.nameBaseline, l.firstRun);
    // The second run starts at the advance of the first, measured with the same tracked font, so
    // the two runs join as one word.
    const qreal firstWidth = QFontMetricsF(l.nameFont).horizontalAdvance(l.firstRun);
    painter.setPen(PXTheme::accent);
    painter.drawText(l.nameBaseline + QPointF(firstWidth, 0), l.secondRun);
    painter.restore();
}

QSize PXWordmark::sizeHint() const
{
    const QSizeF s = layout(m_size).size;
    return {int(s.width()), int(s.height())};
}

void PXWordmark::paintGlow(QPainter &painter, const QRectF &target)
{
    const Layout l = layout(m_size);
    const qreal dpr = devicePixelRatioF();
    const QRectF bounds(QPointF(0, 0), QSizeF(m_glow->size()));
    // Rebuilds the cached glow when there is none yet, or when the device pixel ratio or the
    // overhang's pixel size has changed.
    if (m_glowCache.isNull() || m_glowCache.devicePixelRatio() != dpr || m_glowCache.size() != (bounds.size() * dpr).toSize()) {
        // The glyph shape is offset by target's top-left, so the glow lands under the glyph within
        // the overhang's coordinates.
        const QPainterPath shape = PXShapes::continuousRoundedRect(l.glyph.translated(target.topLeft()), l.glyphRadius);
        m_glowCache = PXShadow::render(shape, bounds, dpr, l.glowRadius, PXTheme::withOpacity(PXTheme::accent, glowOpacity));
    }
    painter.drawImage(QPointF(0, 0), m_glowCache);
}

void PXWordmark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, layout(m_size));
}
