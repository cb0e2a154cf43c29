/*
 * Draws the spinner as a faint full ring with a bright arc whose start angle follows the shared
 * animation clock. Showing the widget subscribes it to that clock unless reduced motion is on, and
 * hiding it unsubscribes it. Each paint reads the clock's current time to place the arc.
 */
#include "Pexora/detail/PXSpinner.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

PXSpinner::PXSpinner(const QColor &tint, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("In progress"));
}

qreal PXSpinner::angleAt(double seconds)
{
    const double turns = seconds / turnSeconds;
    // Keeps only the fraction of the current turn, so the angle stays in [0, 360): at 1.35 s with
    // a 0.9 s turn, turns is 1.5 and the result is 180.
    return 360.0 * (turns - std::floor(turns));
}

QSize PXSpinner::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void PXSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    PXAnimationClock::instance().setSubscribed(this, !PXMotion::instance().reduceMotion());
}

void PXSpinner::hideEvent(QHideEvent *event)
{
    PXAnimationClock::instance().unsubscribe(this);
    QWidget::hideEvent(event);
}

void PXSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is an eighth of the size but at least 1.5, so the 16-point size gives 2. The
    // circle then shrinks by one stroke width so the pen stays inside the widget.
    const qreal line = std::max<qreal>(1.5, m_size / 8);
    const qreal side = std::min<qreal>(width(), height()) - line;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);

    p.setPen(QPen(PXTheme::withOpacity(m_tint, 0.18), line));
    p.drawEllipse(circle);

    // With reduced motion the arc always starts at twelve o'clock. The start is clockwise from
    // twelve, so 90 minus it gives Qt's angle, and the negative span draws 100 degrees clockwise.
    const qreal start = PXMotion::instance().reduceMotion() ? 0 : angleAt(PXAnimationClock::instance().now());
    QPen arc(m_tint, line);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt measures counter-clockwise from three o'clock, in sixteenths of a degree.
    p.drawArc(circle, int((90 - start) * 16), int(-100 * 16));
}
