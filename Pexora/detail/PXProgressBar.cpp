#include "Pexora/detail/PXProgressBar.h"

#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXTheme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

PXProgressBar::PXProgressBar(const QColor &tint, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PXProgressBar::setValue(double value)
{
    const double clamped = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

QSize PXProgressBar::sizeHint() const
{
    return QSize(120, int(barHeight));
}

void PXProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - barHeight) / 2, width(), barHeight);
    p.fillPath(PXShapes::capsule(track), PXTheme::withOpacity(PXTheme::white, trackOpacity));
    if (m_value <= 0)
        return;
    QRectF done = track;
    done.setWidth(std::max(barHeight, track.width() * m_value));
    p.fillPath(PXShapes::capsule(done), m_tint);
}
