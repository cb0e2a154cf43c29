#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

class PXOverhang;
class QPainter;

// A glowing round badge with a symbol, laid over the radar to show a result.
class PXRadarEmblem : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal shadowRadius = 22;
    static constexpr qreal shadowOpacity = 0.55;
    static const QColor backdrop; // the opaque disc behind the badge

    PXRadarEmblem(const QString &symbol, const QColor &tint, qreal size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    qreal emblemSize() const { return m_size; }

    static void paint(QPainter &painter, const QRectF &frame, const QString &symbol, const QColor &tint);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintShadow(QPainter &painter, const QRectF &frame);

    QString m_symbol;
    QColor m_tint;
    qreal m_size;
    PXOverhang *m_shadow = nullptr;
    QImage m_shadowCache;
    QColor m_shadowTint;
};
