/*
 * Declares a fixed-size badge widget whose drawing is also offered as static functions. The same
 * proportions can therefore be drawn without a widget, or checked on their own.
 */
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

// A symbol on a tinted rounded square; every length is proportional to `size`.
class PXIconBadge : public QWidget
{
    Q_OBJECT
public:
    // size is the side of the square; the widget fixes itself to that side rounded up.
    PXIconBadge(const QString &symbol, const QColor &tint, qreal size, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    qreal badgeSize() const { return m_size; }
    void setBadgeSize(qreal size);

    // The lengths that metrics derives from a side; equality lets results be compared directly.
    struct Metrics {
        qreal cornerRadius;
        qreal symbolPointSize;
        friend bool operator==(const Metrics &, const Metrics &) = default;
    };
    static Metrics metrics(qreal size);
    static void paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &tint);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_tint;
    qreal m_size;
};
