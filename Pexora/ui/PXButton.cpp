/*
 * Draws a button in one of three styles held in a variant: primary and secondary are capsules with
 * a painted label, while a card is a rounded rectangle whose look comes from a content widget.
 * Pressing moves a spring toward 1 and releasing moves it back to 0; paint reads the spring at the
 * shared clock's frame time, and updateAnimation keeps the button on the clock only while the
 * spring moves or a spinner turns. A PXOverhang paints outside the button's rect: the primary
 * style's glow and, for keyboard focus, the focus ring. At rest the body is drawn through m_body
 * with bodyKey as its key; during a press it is painted live, and cards are scaled by a graphics
 * effect instead.
 */
#include "Pexora/ui/PXButton.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXOverhang.h"
#include "Pexora/ui/PXShadow.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

constexpr qreal focusRingWidth = 2;
constexpr qreal focusRingGap = 2;
// One full spinner turn per second of clock time.
constexpr double spinnerPeriod = 1.0;
constexpr qreal spinnerPointSize = 14;

bool isPrimary(const PXButton::Style &s) { return std::holds_alternative<PXPrimaryButtonStyle>(s); }
bool isSecondary(const PXButton::Style &s) { return std::holds_alternative<PXSecondaryButtonStyle>(s); }
bool isCard(const PXButton::Style &s) { return std::holds_alternative<PXCardButtonStyle>(s); }

// Room the halo needs outside the button: ceil(2 + 2) + 1 = 5 points on each side for the focus
// ring, or, for primary buttons, the glow's extent with the shadow offset added at the bottom
// because the glow is shifted down.
QMargins haloMargins(const PXButton::Style &style)
{
    const int ring = int(std::ceil(focusRingGap + focusRingWidth)) + 1;
    if (!isPrimary(style))
        return {ring, ring, ring, ring};
    // Room for the regular glow, the larger of the two sizes.
    const auto m = PXPrimaryButtonStyle::metrics(PXControlSize::regular);
    const int glow = int(std::ceil(PXShadow::extent(m.shadowRadius)));
    return {glow, glow, glow, glow + int(m.shadowOffset)};
}

// Scales and dims a card button with everything in it, about its centre, while it is pressed.
// Installed only for the length of a press animation.
class PressEffect : public QGraphicsEffect
{
public:
    // The appearance is read afresh on every draw, so each frame follows the spring's current
    // value.
    PressEffect(std::function<PXCardButtonStyle::Appearance()> appearance, QObject *parent)
        : QGraphicsEffect(parent), m_appearance(std::move(appearance))
    {
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // NoPad keeps the pixmap the size of the source, so the scale about its centre below
        // matches the card's own bounds.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const PXCardButtonStyle::Appearance a = m_appearance();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Multiplies rather than replaces, so an opacity already set by an enclosing painter still
        // applies.
        painter->setOpacity(painter->opacity() * a.opacity);
        const QPointF c = sourceBoundingRect(Qt::LogicalCoordinates).center();
        painter->translate(c);
        painter->scale(a.scale, a.scale);
        painter->translate(-c);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    std::function<PXCardButtonStyle::Appearance()> m_appearance;
};

} // namespace

PXButton::PXButton(Style style, QWidget *parent) : QAbstractButton(parent), m_style(std::move(style))
{
    init();
}

PXButton::PXButton(const QString &text, const QString &symbol, Style style, QWidget *parent)
    : QAbstractButton(parent), m_style(std::move(style)), m_symbol(symbol)
{
    setText(text);
    init();
}

void PXButton::init()
{
    setFocusPolicy(Qt::StrongFocus);
    // The halo must exist before setButtonStyle, which sets its margins; pressed and released
    // drive the spring from here.
    m_halo = new PXOverhang(this, haloMargins(m_style), [this](QPainter &p, const QRectF &t) { paintHalo(p, t); });
    connect(this, &QAbstractButton::pressed, this, [this] { pressChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressChanged(false); });
    setButtonStyle(m_style);
}

void PXButton::setButtonStyle(Style style)
{
    m_style = std::move(style);
    m_halo->setMargins(haloMargins(m_style));
    if (isCard(m_style))
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clearing the key makes the next halo paint render the glow again for the new style.
    m_glowKey.clear();
    updateGeometry();
    update();
    m_halo->update();
}

void PXButton::setSymbol(const QString &symbol, SymbolPlacement placement)
{
    m_symbol = symbol;
    m_placement = placement;
    updateGeometry();
    update();
}

void PXButton::setControlSize(PXControlSize size)
{
    // An unchanged size returns early, so the cached glow survives.
    if (size == m_controlSize)
        return;
    m_controlSize = size;
    m_glowKey.clear();
    updateGeometry();
    update();
    m_halo->update();
}

void PXButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    // A busy button shows a spinner in the symbol slot, which can change the label width, so
    // geometry is refreshed.
    m_busy = busy;
    updateGeometry();
    update();
    updateAnimation();
}

void PXButton::setContent(QWidget *content)
{
    // The previous content is removed later, not at once; a null `content` leaves the card with
    // none.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (!content)
        return;
    // The layout is created on the first call only; later calls add to the same box.
    auto *box = qobject_cast<QVBoxLayout *>(layout());
    if (!box) {
        box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    // The whole card is the button: clicks anywhere on the label reach it.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(content);
    updateGeometry();
}

void PXButton::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
    m_halo->update();
}

qreal PXButton::pressAmount() const
{
    // 0 at rest, 1 fully pressed, read at the clock's frame time.
    return m_spring.value(PXAnimationClock::instance().now());
}

bool PXButton::isAnimating() const
{
    // Being subscribed to the clock is the animation state; no separate flag is kept.
    return PXAnimationClock::instance().isSubscribed(this);
}

bool PXButton::showsFocusRing() const
{
    // Focus gained by mouse click sets m_keyboardFocus false, so only keyboard-driven focus shows
    // the ring.
    return hasFocus() && m_keyboardFocus;
}

QPainterPath PXButton::shape(const QRectF &rect) const
{
    if (isCard(m_style))
        return PXShapes::continuousRoundedRect(rect, m_cornerRadius);
    return PXShapes::capsule(rect);
}

QFont PXButton::labelFont() const
{
    if (isPrimary(m_style))
        return PXPrimaryButtonStyle::labelFont(m_controlSize);
    if (isSecondary(m_style))
        return PXSecondaryButtonStyle::labelFont();
    return font();
}

// Text width, plus the symbol's side and the gap when both exist; e.g. text 60 wide and a symbol
// side of 18 give 78 + labelSpacing. Height is the taller of the font line and the symbol.
QSizeF PXButton::labelSize() const
{
    const QFont f = labelFont();
    const QFontMetricsF fm(f);
    const qreal symbolSide = PXSymbol::glyphExtent(f.pixelSize());
    const bool hasSymbol = m_busy || !m_symbol.isEmpty();
    const qreal textWidth = fm.horizontalAdvance(text());
    const qreal width = textWidth + (hasSymbol ? symbolSide + (text().isEmpty() ? 0 : labelSpacing) : 0);
    return {width, std::max(fm.height(), hasSymbol ? symbolSide : 0)};
}

QSize PXButton::sizeHint() const
{
    // Cards are sized by their content layout; the 1 by 1 floor keeps a card with no content from
    // vanishing.
    if (isCard(m_style))
        return QAbstractButton::sizeHint().expandedTo(QSize(1, 1));
    const QSizeF label = labelSize();
    qreal padding = PXSecondaryButtonStyle::horizontalPadding;
    qreal minHeight = PXSecondaryButtonStyle::minHeight;
    if (isPrimary(m_style)) {
        padding = PXPrimaryButtonStyle::horizontalPadding;
        minHeight = PXPrimaryButtonStyle::metrics(m_controlSize).minHeight;
    }
    // Minimum heights are minimums: a taller label makes a taller button.
    return QSizeF(std::ceil(label.width() + 2 * padding), std::ceil(std::max(minHeight, label.height()))).toSize();
}

QSize PXButton::minimumSizeHint() const
{
    // A capsule button never shrinks below its full label.
    return isCard(m_style) ? QAbstractButton::minimumSizeHint() : sizeHint();
}

bool PXButton::hitButton(const QPoint &pos) const
{
    // Tests the pixel's centre against the shape, so clicks in the corners outside a capsule do
    // not press it.
    return shape(rect()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void PXButton::pressChanged(bool pressed)
{
    // Retargeting from the current time keeps the spring's present value and velocity, so a quick
    // release reverses smoothly.
    m_spring.setTarget(pressed ? 1 : 0, PXAnimationClock::instance().now());
    updateAnimation();
    update();
    m_halo->update();
}

void PXButton::updateAnimation()
{
    auto &clock = PXAnimationClock::instance();
    const double now = clock.now();
    const bool springMoving = !m_spring.isSettled(now);
    const bool spinning = m_busy && !PXMotion::instance().reduceMotion();
    // Hidden buttons never stay on the clock, whatever their spring does.
    const bool run = isVisible() && (springMoving || spinning);
    clock.setSubscribed(this, run);
    // Only the primary halo changes with the press (its glow scales and fades), so only it
    // repaints per frame.
    clock.setSubscribed(m_halo, run && isPrimary(m_style));
    // The press effect lasts exactly as long as the press animation.
    if (isCard(m_style))
        applyCardEffect(!springMoving && m_spring.target() == 0);
}

void PXButton::applyCardEffect(bool atRest)
{
    if (atRest) {
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
        return;
    }
    // Installed once per press animation; the lambda reads the spring live, so it needs no
    // updates.
    if (!graphicsEffect()) {
        setGraphicsEffect(new PressEffect(
            [this] { return PXCardButtonStyle::appearance(m_spring.value(PXAnimationClock::instance().now())); }, this));
    }
}

// A faint full circle with a 100-degree arc over it, at 80% of the box. Qt angles are in
// sixteenths of a degree and a negative span runs clockwise; the start is 90 - turn * 360, so at
// now = 2.25 the turn is 0.25 and the arc starts at 3 o'clock. With reduced motion the arc stays
// at 12 o'clock.
void PXButton::paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color) const
{
    const qreal side = std::min(rect.width(), rect.height()) * 0.8;
    const QRectF r(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const bool still = PXMotion::instance().reduceMotion();
    const double turn = still ? 0 : std::fmod(PXAnimationClock::instance().now(), spinnerPeriod) / spinnerPeriod;
    painter.save();
    painter.setPen(QPen(PXTheme::withOpacity(color, 0.25), 2));
    painter.drawEllipse(PXShapes::strokeInset(r, 2));
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(PXShapes::strokeInset(r, 2), int((90 - turn * 360) * 16), int(-100 * 16));
    painter.restore();
}

// The label block is centred in `rect`; the symbol sits at its left end when leading or busy,
// otherwise at its right end.
QRectF PXButton::symbolBox(const QRectF &rect) const
{
    const QFont f = labelFont();
    const QSizeF size = labelSize();
    const qreal side = PXSymbol::glyphExtent(f.pixelSize());
    const bool symbolFirst = m_busy || m_placement == SymbolPlacement::leading;
    const qreal left = rect.center().x() - size.width() / 2;
    const qreal x = symbolFirst ? left : left + size.width() - side;
    return {x, rect.center().y() - side / 2, side, side};
}

void PXButton::paintLabel(QPainter &painter, const QRectF &rect, const QColor &color, bool withSpinner) const
{
    const QFont f = labelFont();
    const QFontMetricsF fm(f);
    const QSizeF size = labelSize();
    const bool hasSymbol = m_busy || !m_symbol.isEmpty();
    const bool symbolFirst = m_busy || m_placement == SymbolPlacement::leading;
    const qreal side = PXSymbol::glyphExtent(f.pixelSize());
    // No gap without text, so a symbol-only button centres the symbol alone.
    const qreal gap = text().isEmpty() ? 0 : labelSpacing;
    if (hasSymbol) {
        const QRectF box = symbolBox(rect);
        if (!m_busy)
            PXSymbol::draw(painter, box, m_symbol, color, f.pixelSize());
        else if (withSpinner)
            paintSpinner(painter, box, color);
    }
    // The text follows the symbol and its gap when the symbol leads; otherwise it starts at the
    // block's left edge.
    const qreal left = rect.center().x() - size.width() / 2 + (hasSymbol && symbolFirst ? side + gap : 0);
    painter.setFont(f);
    painter.setPen(color);
    // The label is drawn as plain text, whatever it contains.
    painter.drawText(QPointF(left, rect.center().y() + (fm.ascent() - fm.descent()) / 2), text());
}

QString PXButton::bodyKey() const
{
    // QChar(0) separators keep "ab" + "c" apart from "a" + "bc". Corner radius is left out because
    // cards return before reaching the body cache and the other styles draw capsules.
    QString key = text() + QChar(0) + m_symbol + QChar(0) + QString::number(int(m_placement)) + QString::number(int(m_controlSize))
        + QString::number(isEnabled()) + QString::number(m_busy);
    if (const auto *primary = std::get_if<PXPrimaryButtonStyle>(&m_style)) {
        for (const QColor &c : primary->colors)
            key += c.name(QColor::HexArgb);
    } else if (const auto *secondary = std::get_if<PXSecondaryButtonStyle>(&m_style)) {
        key += secondary->tint.name(QColor::HexArgb);
    }
    return key;
}

void PXButton::paintBody(QPainter &p, qreal press, bool withSpinner) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QColor labelColor = Qt::white;
    if (const auto *primary = std::get_if<PXPrimaryButtonStyle>(&m_style)) {
        // Opacity, scale about the centre and brightness all come from the press amount; the label
        // brightness follows the fill.
        const auto a = PXPrimaryButtonStyle::appearance(isEnabled(), press);
        p.setOpacity(a.opacity);
        p.translate(r.center());
        p.scale(a.scale, a.scale);
        p.translate(-r.center());
        // The style's fill may give nothing, and then only the border and label are drawn.
        if (const auto fill = primary->fill(r, a.brightness))
            p.fillPath(shape(r), *fill);
        // The border fades from 50% white at the top to 5% at the bottom, inset by one pixel so
        // the stroke stays inside.
        QLinearGradient border(r.topLeft(), r.bottomLeft());
        border.setColorAt(0, PXTheme::withBrightness(PXTheme::withOpacity(Qt::white, 0.5), a.brightness));
        border.setColorAt(1, PXTheme::withBrightness(PXTheme::withOpacity(Qt::white, 0.05), a.brightness));
        p.strokePath(shape(PXShapes::strokeInset(r, 1)), QPen(QBrush(border), 1));
        labelColor = PXTheme::withBrightness(Qt::white, a.brightness);
    } else if (const auto *secondary = std::get_if<PXSecondaryButtonStyle>(&m_style)) {
        const auto a = PXSecondaryButtonStyle::appearance(isEnabled(), press);
        p.setOpacity(a.opacity);
        p.translate(r.center());
        p.scale(a.scale, a.scale);
        p.translate(-r.center());
        p.fillPath(shape(r), PXTheme::withOpacity(secondary->tint, a.fillOpacity));
        p.strokePath(shape(PXShapes::strokeInset(r, 1)),
                     QPen(PXTheme::withOpacity(secondary->tint, PXSecondaryButtonStyle::strokeOpacity), 1));
        labelColor = secondary->tint;
    }
    paintLabel(p, r, labelColor, withSpinner);
}

void PXButton::paintEvent(QPaintEvent *event)
{
    const double now = PXAnimationClock::instance().now();
    const qreal press = m_spring.value(now);
    // A settled spring with no turning spinner means the subscription is stale. The unsubscribe is
    // queued because changing effects or subscriptions inside a paint, possibly the press effect's
    // own, is avoided.
    if (isAnimating() && m_spring.isSettled(now) && !(m_busy && !PXMotion::instance().reduceMotion())) {
        // Not from inside a paint, which may be the press effect's own.
        QMetaObject::invokeMethod(this, &PXButton::updateAnimation, Qt::QueuedConnection);
    }
    if (isCard(m_style))
        return; // the label is the content widget; the press effect scales it

    QPainter p(this);
    // Close enough to zero and heading there counts as rest, so the last frames of a release use
    // the picture.
    const bool atRest = m_spring.target() == 0 && std::abs(press) < 1e-4;
    if (!atRest) {
        paintBody(p, press, true); // a press lasts a moment: drawn live
        return;
    }
    // At rest the body is a picture that changes only with its content; a busy button draws
    // just its spinner over it each frame.
    m_body.draw(p, event->region(), size(), devicePixelRatioF(), bodyKey(),
                [this](QPainter &cp) { paintBody(cp, 0, false); });
    if (m_busy) {
        p.setRenderHint(QPainter::Antialiasing);
        if (isPrimary(m_style) || isSecondary(m_style)) {
            // Matches the body's disabled opacity, so the overlaid spinner does not stand out
            // brighter.
            const qreal opacity = isEnabled() ? 1 : PXPrimaryButtonStyle::disabledOpacity;
            p.setOpacity(opacity);
        }
        const QColor color = std::holds_alternative<PXSecondaryButtonStyle>(m_style)
            ? std::get<PXSecondaryButtonStyle>(m_style).tint
            : QColor(Qt::white);
        paintSpinner(p, symbolBox(rect()), color);
    }
}

// The glow depends on target size, device pixel ratio, colour and radius; a change in any of them
// renders it again. It is drawn from the shape pushed down by shadowOffset and scaled with the
// press, like the body.
void PXButton::paintHalo(QPainter &painter, const QRectF &target)
{
    const qreal press = pressAmount();
    if (const auto *primary = std::get_if<PXPrimaryButtonStyle>(&m_style)) {
        const auto a = PXPrimaryButtonStyle::appearance(isEnabled(), press);
        if (a.shadowOpacity > 0) {
            const auto m = PXPrimaryButtonStyle::metrics(m_controlSize);
            const qreal dpr = devicePixelRatioF();
            const QColor glow = primary->glowColor();
            const QString key = QStringLiteral("%1x%2/%3/%4/%5").arg(target.width()).arg(target.height()).arg(dpr)
                                    .arg(glow.name(QColor::HexArgb)).arg(m.shadowRadius);
            const QRectF bounds(QPointF(0, 0), QSizeF(m_halo->size()));
            if (key != m_glowKey) {
                m_glowCache = PXShadow::render(shape(target.translated(0, m.shadowOffset)), bounds, dpr, m.shadowRadius,
                                               glow);
                m_glowKey = key;
            }
            painter.save();
            painter.setOpacity(a.shadowOpacity * a.opacity);
            painter.translate(target.center());
            painter.scale(a.scale, a.scale);
            painter.translate(-target.center());
            painter.drawImage(QPointF(0, 0), m_glowCache);
            painter.restore();
        }
    }
    if (showsFocusRing()) {
        // The stroke centre lies 2 + 1 = 3 points outside the body, so its inner edge leaves a
        // 2-point gap; a card's radius grows by the same amount to stay concentric.
        const qreal out = focusRingGap + focusRingWidth / 2;
        const QRectF ring = target.adjusted(-out, -out, out, out);
        const QPainterPath path = isCard(m_style) ? PXShapes::continuousRoundedRect(ring, m_cornerRadius + out)
                                                  : PXShapes::capsule(ring);
        painter.strokePath(path, QPen(PXTheme::withOpacity(PXTheme::accent, 0.9), focusRingWidth));
    }
}

void PXButton::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is ignored, so holding Return clicks once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PXButton::focusInEvent(QFocusEvent *event)
{
    // Only tab, back-tab and shortcut focus count as keyboard focus for the ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    m_halo->update();
}

void PXButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    m_halo->update();
}

void PXButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Disabling in the middle of a press releases the spring, since no released signal may
        // follow.
        if (!isEnabled() && m_spring.target() != 0)
            pressChanged(false);
        m_halo->update();
    }
    QAbstractButton::changeEvent(event);
}

void PXButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    updateAnimation();
}

void PXButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    // A hidden button finishes its press at once.
    m_spring.jumpTo(m_spring.target());
    updateAnimation();
}
