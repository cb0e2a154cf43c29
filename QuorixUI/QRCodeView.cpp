/*
 * Paints a QR module grid on a white rounded tile, sized once at construction to a fixed square of
 * side plus two margins. At paint time, renderedCode scales the modules to the largest whole
 * number of device pixels per module that fits side at the current ratio. paintEvent then places
 * that image on a whole device pixel with smoothing off.
 */
#include "QuorixUI/QRCodeView.h"

#include "Pexora/ui/PXShapes.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

QRCodeView::QRCodeView(const QRCode::Modules &modules, const QString &accessibleLink, QWidget *parent)
    : QWidget(parent), m_modules(modules)
{
    setFixedSize(sizeHint());
    setAccessibleName(QCoreApplication::translate("QRCodeSheet", "QR code for %1").arg(accessibleLink));
}

QSize QRCodeView::sizeHint() const
{
    // 240 + 2 × 240/14 ≈ 274.29, rounded to 274.
    const int whole = int(std::round(side + 2 * margin));
    return {whole, whole};
}

QImage QRCodeView::renderedCode(qreal devicePixelRatio, QPoint *topLeftPixels) const
{
    const int sidePixels = int(std::floor(side * devicePixelRatio));
    const int scale = QRCode::fittingScale(m_modules, sidePixels);
    std::optional<QImage> code = QRCode::image(m_modules, scale);
    if (!code)
        return {};
    if (topLeftPixels) {
        // Centred in the widget, on a whole device pixel.
        const int widgetPixels = int(std::round(width() * devicePixelRatio));
        // At ratio 2 the widget is 548 device pixels; 23 modules at scale 20 (480 / 23) give 460,
        // so the offset is 44.
        const int offset = (widgetPixels - code->width()) / 2;
        *topLeftPixels = QPoint(offset, offset);
    }
    code->setDevicePixelRatio(devicePixelRatio);
    return *code;
}

void QRCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(PXShapes::continuousRoundedRect(QRectF(rect()), cornerRadius), Qt::white);
    const qreal ratio = devicePixelRatioF();
    QPoint topLeft;
    const QImage code = renderedCode(ratio, &topLeft);
    if (code.isNull())
        return;
    // One image pixel per device pixel: no smoothing and no fractional position.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(topLeft.x() / ratio, topLeft.y() / ratio), code);
}
