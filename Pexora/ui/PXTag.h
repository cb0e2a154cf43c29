#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

// A small monospaced chip (a service type, a probe family). Only its text takes the tint. It
// keeps its natural size whatever space it is offered: the text is never wrapped or truncated.
class PXTag : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal paddingH = 7;
    static constexpr qreal paddingV = 3;
    static constexpr qreal cornerRadius = 6;

    PXTag(const QString &text, const QColor &tint, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);

    static QFont textFont();
    static QSizeF naturalSize(const QString &text);
    static void paint(QPainter &painter, const QRectF &rect, const QString &text, const QColor &tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_tint;
};
