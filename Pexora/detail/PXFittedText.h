#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

// A painted plain text that fits the width it is given: it wraps at word boundaries (or inside a
// word that is too long for a line), may shrink its font down to a minimum scale, and cuts the
// last line it may show with an ellipsis. Whatever it is given is cleaned as device text (no
// control or direction characters) and never interpreted as markup. Selectable texts offer a
// "Copy" action in their context menu.
class PXFittedText : public QWidget
{
    Q_OBJECT

public:
    PXFittedText(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

    // As shown: cleaned of control and direction characters.
    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Keeps line breaks (text blocks such as a page body); otherwise breaks become spaces.
    void setMultiLine(bool multiLine);
    // 0: as many as the text needs.
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maxLines; }
    // How far the font may shrink before the text is cut (1: never).
    void setMinimumScaleFactor(qreal factor);
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }

    struct Layout {
        int width = -1;
        qreal scale = 1;
        QFont font;
        QStringList lines;
        qreal lineHeight = 0;
        qreal ascent = 0;
        bool truncated = false;
        int height() const;
    };
    // How the text is set at `width`.
    Layout layoutFor(int width) const;
    // At the current width.
    QStringList displayedLines() const { return layoutFor(width()).lines; }
    bool isTruncated() const { return layoutFor(width()).truncated; }
    // The first baseline from the top, at the current width.
    qreal firstBaseline() const;
    // Width of the text on one line at full size.
    qreal naturalWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void invalidate();
    Layout compute(int width) const;

    QString m_text;
    QColor m_color;
    bool m_multiLine = false;
    int m_maxLines = 0;
    qreal m_minScale = 1;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_selectable = false;
    mutable qreal m_naturalWidth = -1;
    mutable Layout m_cache[2];
    mutable int m_nextCache = 0;
};
