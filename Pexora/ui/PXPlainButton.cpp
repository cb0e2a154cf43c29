/*
 * Draws a button with no chrome: an optional symbol and text in a single colour, in a toolbar look
 * or a plain look. The look sets the defaults for colour, font, size policy and size hint. Pressed
 * and released signals retarget a spring. While the spring is moving and the button is visible,
 * the button is subscribed to the shared animation clock. Each paint reads the spring to dim the
 * label, and once the spring has settled it schedules its own unsubscription.
 */
#include "Pexora/ui/PXPlainButton.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTheme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Corner radius of the toolbar's hover plate.
constexpr qreal plateRadius = 8;

} // namespace

PXPlainButton::PXPlainButton(const QString &text, const QString &symbol, Look look, QWidget *parent)
    : QAbstractButton(parent), m_look(look), m_symbol(symbol), m_color(look == Look::toolbar ? PXTheme::textSecondary : PXTheme::accent)
{
    setText(text);
    setAccessibleName(text);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Toolbar buttons keep a fixed size. Plain buttons may widen horizontally but keep a fixed
    // height.
    if (look == Look::toolbar) {
        m_style = PXTextStyle::body;
        m_weight = QFont::Medium;
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        m_style = PXTextStyle::subheadline;
        m_weight = QFont::DemiBold;
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Press and release only retarget the spring; the dimming itself happens in paintEvent as the
    // spring moves.
    connect(this, &QAbstractButton::pressed, this, [this] { pressChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressChanged(false); });
}

void PXPlainButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void PXPlainButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void PXPlainButton::setIconOnly(bool iconOnly)
{
    m_iconOnly = iconOnly;
    updateGeometry();
    update();
}

void PXPlainButton::setTextStyle(PXTextStyle style, QFont::Weight weight)
{
    m_style = style;
    m_weight = weight;
    updateGeometry();
    update();
}

void PXPlainButton::setMinimumClickHeight(qreal height)
{
    m_minimumClickHeight = height;
    updateGeometry();
}

qreal PXPlainButton::pressAmount() const
{
    // The spring's value at the clock's current time: 0 when released, moving toward 1 when
    // pressed.
    return m_spring.value(PXAnimationClock::instance().now());
}

QFont PXPlainButton::labelFont() const
{
    return PXTextStyles::font(m_style, m_weight);
}

QSizeF PXPlainButton::labelSize() const
{
    const QFont f = labelFont();
    const QFontMetricsF fm(f);
    // The symbol's square comes from the label font's pixel size, so symbol and text scale
    // together.
    const qreal side = m_symbol.isEmpty() ? 0 : PXSymbol::glyphExtent(f.pixelSize());
    const bool showsText = !m_iconOnly && !text().isEmpty();
    const qreal textWidth = showsText ? fm.horizontalAdvance(text()) : 0;
    // The gap appears only when both a symbol and visible text are drawn.
    const qreal gap = showsText && side > 0 ? labelSpacing : 0;
    return {side + gap + textWidth, std::max(side, fm.height())};
}

QSize PXPlainButton::sizeHint() const
{
    const QSizeF label = labelSize();
    if (m_look == Look::toolbar) {
        // With a 40-wide label the width is 40 + 18 = 58. An icon-only button is square at 30, and
        // no toolbar button is ever narrower than 30.
        const qreal width = m_iconOnly ? toolbarHeight : label.width() + 2 * toolbarPadding;
        return QSizeF(std::ceil(std::max(width, toolbarHeight)), toolbarHeight).toSize();
    }
    // Plain buttons hug their label but never get shorter than the minimum click height.
    return QSizeF(std::ceil(label.width()), std::ceil(std::max(label.height(), m_minimumClickHeight))).toSize();
}

QSize PXPlainButton::minimumSizeHint() const
{
    return sizeHint();
}

void PXPlainButton::pressChanged(bool pressed)
{
    // The spring starts from its present state at this moment, so a quick release reverses a press
    // that is still in motion.
    m_spring.setTarget(pressed ? 1 : 0, PXAnimationClock::instance().now());
    updateAnimation();
    update();
}

void PXPlainButton::updateAnimation()
{
    auto &clock = PXAnimationClock::instance();
    // The button stays subscribed only while it is visible and the spring is still moving, so
    // settled or hidden buttons cost no frames.
    clock.setSubscribed(this, isVisible() && !m_spring.isSettled(clock.now()));
}

void PXPlainButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PXPlainButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PXPlainButton::hideEvent(QHideEvent *event)
{
    // A hidden button stops animating and snaps back to released, so it reappears undimmed.
    PXAnimationClock::instance().unsubscribe(this);
    m_spring.jumpTo(0);
    QAbstractButton::hideEvent(event);
}

void PXPlainButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void PXPlainButton::paintEvent(QPaintEvent *)
{
    const double now = PXAnimationClock::instance().now();
    // A settled spring no longer needs frames. The unsubscription is queued, so it runs after this
    // paint instead of changing the clock's subscribers during it.
    if (PXAnimationClock::instance().isSubscribed(this) && m_spring.isSettled(now))
        QMetaObject::invokeMethod(this, &PXPlainButton::updateAnimation, Qt::QueuedConnection);
    const qreal press = m_spring.value(now);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // This fades linearly from 1 to 0.55. A press amount of 0.5 gives 0.775, and clamping keeps
    // spring overshoot from going past either end.
    qreal opacity = 1 + (pressedOpacity - 1) * std::clamp(press, 0.0, 1.0);
    if (!isEnabled())
        opacity *= 0.4;
    p.setOpacity(opacity);

    QColor color = m_color;
    if (m_look == Look::toolbar) {
        // The plate shows for hover, press or keyboard focus, but only on an enabled button. The
        // colour turns white only under hover.
        const bool lit = (m_hovered || isDown() || hasFocus()) && isEnabled();
        if (lit)
            p.fillPath(PXShapes::continuousRoundedRect(r, plateRadius), PXTheme::chipFill);
        if (m_hovered && isEnabled())
            color = PXTheme::white;
    }

    const QFont f = labelFont();
    const QFontMetricsF fm(f);
    const QSizeF label = labelSize();
    const qreal side = m_symbol.isEmpty() ? 0 : PXSymbol::glyphExtent(f.pixelSize());
    // The whole symbol-plus-text group is centred in the button using the same sizes as
    // labelSize().
    const qreal left = r.center().x() - label.width() / 2;
    if (side > 0)
        PXSymbol::draw(p, QRectF(left, r.center().y() - side / 2, side, side), m_symbol, color, f.pixelSize());
    if (!m_iconOnly && !text().isEmpty()) {
        const qreal x = left + side + (side > 0 ? labelSpacing : 0);
        p.setFont(f);
        p.setPen(color);
        // The baseline is centred the same way as the pill's: half of (ascent − descent) below the
        // middle.
        p.drawText(QPointF(x, r.center().y() + (fm.ascent() - fm.descent()) / 2), text());
    }
}
