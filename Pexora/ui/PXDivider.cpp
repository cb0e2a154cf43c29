/*
 * Paints a hairline in the theme colour across its full width. The layout stretches it
 * horizontally and holds its height at 1.
 */
#include "Pexora/ui/PXDivider.h"

#include "Pexora/ui/PXTheme.h"

#include <QPainter>

PXDivider::PXDivider(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
    setAccessibleName(QString());
}

QSize PXDivider::sizeHint() const
{
    return {1, 1};
}

void PXDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), PXTheme::hairline);
}
