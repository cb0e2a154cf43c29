#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;

// The card behind a promoted app: a rounded translucent base with the icon's glow over its top,
// fading out towards the bottom, and a fine border. Without a glow the accent tint stands in.
// The interface is dark only, so the dark look is the only one.
class OurAppCardBackground : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 18;
    static constexpr qreal glowOpacity = 0.45;
    static constexpr qreal tintOpacity = 0.2;
    static constexpr qreal borderOpacity = 0.12;

    explicit OurAppCardBackground(QWidget *parent = nullptr);

    void setGlow(const std::optional<QImage> &glow);
    bool hasGlow() const { return m_glow.has_value(); }
    // How far the glow has come in over the tint, 0 to 1, while an icon fades in.
    void setGlowAmount(qreal amount);
    qreal glowAmount() const { return m_glowAmount; }

    static void paint(QPainter &painter, const QRectF &rect, const std::optional<QImage> &glow, qreal glowAmount = 1);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QImage> m_glow;
    qreal m_glowAmount = 1;
};
