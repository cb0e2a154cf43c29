/*
 * Draws the sign-in button as a capsule whose geometry all follows from one height. The label font
 * is height × fontScale, the size hints add the label width to a full or half height of padding,
 * and only points inside the capsule count as hits. Painting fills the capsule, edges the black
 * look, centres the mark and title as one run and outlines focus in the accent colour.
 */
#include "QuorixUI/SignInWithAppleButton.h"

#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QString markSymbol = QStringLiteral("apple.logo");

} // namespace

SignInWithAppleButton::SignInWithAppleButton(qreal height, Look look, QWidget *parent)
    : QAbstractButton(parent), m_height(height), m_look(look)
{
    setText(title());
    setAccessibleName(title());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The widget's height is the button height rounded up, e.g. 44.5 becomes 45; the capsule
    // follows the widget's rect.
    setFixedHeight(int(std::ceil(m_height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SignInWithAppleButton::title()
{
    return QStringLiteral("Sign in with Apple");
}

void SignInWithAppleButton::setLook(Look look)
{
    if (look == m_look)
        return;
    m_look = look;
    update();
}

void SignInWithAppleButton::setButtonHeight(qreal height)
{
    // A height equal up to rounding noise causes no relayout.
    if (qFuzzyCompare(height, m_height))
        return;
    m_height = height;
    setFixedHeight(int(std::ceil(m_height)));
    updateGeometry();
    update();
}

QFont SignInWithAppleButton::labelFont() const
{
    return PXTextStyles::systemFont(m_height * fontScale, QFont::Medium);
}

qreal SignInWithAppleButton::labelWidth() const
{
    const QFont font = labelFont();
    return PXSymbol::glyphExtent(font.pixelSize()) + markSpacing + QFontMetricsF(font).horizontalAdvance(title());
}

QSize SignInWithAppleButton::sizeHint() const
{
    // For height 44 the font is 15.84 pixels and the hint is the label width plus 44, a half
    // height on each side; the minimum keeps a quarter height on each side.
    return {int(std::ceil(labelWidth() + m_height)), int(std::ceil(m_height))};
}

QSize SignInWithAppleButton::minimumSizeHint() const
{
    return {int(std::ceil(labelWidth() + m_height / 2)), int(std::ceil(m_height))};
}

bool SignInWithAppleButton::hitButton(const QPoint &pos) const
{
    QPainterPath capsule;
    const QRectF r = rect();
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return capsule.contains(pos);
}

void SignInWithAppleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(disabledOpacity);

    const bool white = m_look == Look::white;
    QColor fill = white ? QColor(Qt::white) : QColor(Qt::black);
    const QColor ink = white ? QColor(Qt::black) : QColor(Qt::white);
    if (isDown())
        fill = PXTheme::withBrightness(fill, white ? -pressedShade : pressedShade);

    const QRectF r = QRectF(rect());
    const qreal radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    if (!white) {
        // A black capsule on a dark screen still needs an edge.
        p.setPen(QPen(PXTheme::hairline, 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half a pixel so the 1-pixel stroke falls on whole pixels inside the fill.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

    const QFont font = labelFont();
    const qreal mark = PXSymbol::glyphExtent(font.pixelSize());
    const qreal width = labelWidth();
    const qreal left = r.center().x() - width / 2;
    // The mark sits a little high, as the system button sets it beside the text's capitals.
    PXSymbol::draw(p, QRectF(left, r.center().y() - mark / 2 - mark * 0.06, mark, mark), markSymbol, ink,
                   font.pixelSize());
    const QFontMetricsF metrics(font);
    // Centres the span from ascent to descent on the capsule's middle.
    const qreal baseline = r.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QPointF(left + mark + markSpacing, baseline), title());

    if (hasFocus()) {
        // Opacity is reset so the focus ring stays fully visible on a disabled button.
        p.setOpacity(1);
        p.setPen(QPen(PXTheme::accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}
