#pragma once

#include "Pexora/engine/PXScanStatus.h"
#include "Pexora/ui/PXLayerCache.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <array>

// A source's scan status as a small tinted capsule: its text and, while scanning, radio waves
// that light up one layer after another. The texts, tints and the symbol rule live here, so
// that every screen shows a status the same way.
class StatusPill : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal paddingH = 9;
    static constexpr qreal paddingV = 4;
    static constexpr qreal spacing = 5;
    static constexpr double waveStep = 0.35; // seconds each layer of the waves stays lit

    explicit StatusPill(PXScanStatus status, QWidget *parent = nullptr);

    PXScanStatus status() const { return m_status; }
    void setStatus(PXScanStatus status);

    // "Scanning…", "3 of 12", "5 found", "Idle", "Error": plain digits, no grouping, no plural.
    static QString text(const PXScanStatus &status);
    static QColor tint(const PXScanStatus &status);
    // Only a scanning status carries the waves, also when its text is "Scanning…".
    static bool showsSymbol(const PXScanStatus &status);
    // Opacity of the dot and the two waves, `elapsed` seconds into the effect; all lit when still.
    static std::array<qreal, 3> waveOpacities(double elapsed, bool animating);
    static QFont textFont();

    bool isAnimating() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSubscription();
    qreal symbolSide() const;

    void paintBody(QPainter &painter) const;
    QRectF symbolBox() const;

    PXScanStatus m_status;
    double m_effectStart = 0;
    PXLayerCache m_body;
};
