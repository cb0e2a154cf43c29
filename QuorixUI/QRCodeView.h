#pragma once

#include "QuorixUI/QRCode.h"

#include <QString>
#include <QWidget>

#include <optional>

// A QR code on a white rounded tile, for scanning from the screen. The modules are drawn as
// whole device pixels at the current pixel ratio, so the code stays sharp on any display.
class QRCodeView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 240;
    static constexpr qreal margin = side / 14.0;
    static constexpr qreal cornerRadius = 20;

    QRCodeView(const QRCode::Modules &modules, const QString &accessibleLink, QWidget *parent = nullptr);

    const QRCode::Modules &modules() const { return m_modules; }
    // The device-pixel image that paint draws for a pixel ratio, and where its top-left corner
    // lands in device pixels.
    QImage renderedCode(qreal devicePixelRatio, QPoint *topLeftPixels = nullptr) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRCode::Modules m_modules;
};
