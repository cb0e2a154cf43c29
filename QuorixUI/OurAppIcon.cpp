/*
 * Draws an app's tile: a stacked soft shadow, then, inside a rounded clip, the monogram tile, the
 * icon image, or both while the image fades in, and finally a thin border. The widget's size is
 * fixed at construction to the tile plus a shadow margin on each side, and the setters only store
 * state and request a repaint.
 */
#include "QuorixUI/OurAppIcon.h"

#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// Room around the tile for its shadow, which falls downward.
constexpr int shadowMargin = 6;

} // namespace

OurAppIcon::OurAppIcon(const QString &name, QWidget *parent) : QWidget(parent), m_name(name)
{
    // Fixed at 72 x 72: the 60-point tile plus 6 on each side for the shadow.
    setFixedSize(sizeHint());
    setAccessibleName(QString());
}

QSize OurAppIcon::sizeHint() const
{
    const int whole = int(side) + 2 * shadowMargin;
    return {whole, whole};
}

void OurAppIcon::setImage(const std::optional<QImage> &image)
{
    m_image = image;
    update();
}

void OurAppIcon::setImageOpacity(qreal opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (qFuzzyCompare(opacity, m_imageOpacity))
        return;
    m_imageOpacity = opacity;
    update();
}

void OurAppIcon::setRedacted(bool redacted)
{
    m_redacted = redacted;
    update();
}

QString OurAppIcon::monogram(const QString &name)
{
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // This is the end of the first grapheme cluster, so a flag or an accented letter built from
    // several code points stays whole. When no boundary is found the whole name is used.
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : name.size());
}

QString OurAppIcon::shownLetter() const
{
    return m_redacted ? QString() : monogram(m_name);
}

QRectF OurAppIcon::tileRect() const
{
    // The tile is centred horizontally and set 2 above the margin, leaving more room below for the
    // downward shadow: in a 72-wide widget it spans x 6 to 66 and y 4 to 64.
    return QRectF((width() - side) / 2, shadowMargin - 2, side, side);
}

void OurAppIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile = tileRect();
    const QPainterPath shape = PXShapes::continuousRoundedRect(tile, cornerRadius);

    // A soft shadow: a few widening rings whose opacities add up to the shadow's strength.
    constexpr int rings = 4;
    // Rings are drawn widest first, each moved down by shadowOffset and given a quarter of
    // shadowOpacity (0.035). With shadowRadius about 4.29 they grow the tile by about 1.07, 2.14,
    // 3.21 and 4.29, so the area near the tile is covered four times.
    for (int i = rings; i >= 1; --i) {
        const qreal spread = shadowRadius * i / rings;
        const QRectF ring = tile.translated(0, shadowOffset).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2);
        painter.fillPath(PXShapes::continuousRoundedRect(ring, cornerRadius + spread / 2),
                         QColor::fromRgbF(0, 0, 0, float(shadowOpacity / rings)));
    }

    painter.save();
    painter.setClipPath(shape);
    const bool hasImage = m_image && !m_image->isNull();
    // The monogram tile stays under an icon until the icon has fully faded in.
    if (!hasImage || m_imageOpacity < 1) {
        painter.fillPath(shape, QColor(42, 52, 78));
        const QString letter = shownLetter();
        if (!letter.isEmpty()) {
            painter.setFont(PXTextStyles::systemFont(letterSize, QFont::DemiBold, PXFontDesign::rounded));
            painter.setPen(PXTheme::textTertiary);
            painter.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, letter);
        }
    }
    if (hasImage && m_imageOpacity > 0) {
        // Fill the square, cropping the longer side.
        painter.setOpacity(m_imageOpacity);
        const QSizeF fill = QSizeF(m_image->size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(tile.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), *m_image);
        painter.setOpacity(1);
    }
    painter.restore();
    painter.strokePath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(tile, 0.5), cornerRadius - 0.25),
                       QPen(PXTheme::withOpacity(Qt::white, borderOpacity), 0.5));
}
