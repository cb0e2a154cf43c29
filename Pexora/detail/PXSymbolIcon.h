#pragma once

#include <QColor>
#include <QWidget>

// One system symbol drawn in a colour, sized like a glyph of a text of `pointSize`.
class PXSymbolIcon : public QWidget
{
    Q_OBJECT

public:
    PXSymbolIcon(const QString &symbol, const QColor &color, qreal pointSize, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    qreal m_pointSize;
};
