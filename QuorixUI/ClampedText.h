#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

// A plain text that wraps to the offered width and stops after a number of lines, the last one
// cut with an ellipsis. Nothing in the text is ever read as markup: names, descriptions and
// links from the service show exactly as they came. Long words (links) break anywhere.
class ClampedText : public QWidget
{
    Q_OBJECT
public:
    // `maxLines` 0: as many lines as the text needs.
    ClampedText(const QString &text, const QFont &font, const QColor &color, int maxLines = 0,
                QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QColor &color);
    // Qt::AlignLeft or Qt::AlignHCenter, line by line.
    void setHorizontalAlignment(Qt::Alignment alignment);
    // Extra space between lines, in points.
    void setLineSpacing(qreal extra);
    // The preferred width when no width is offered yet.
    void setPreferredWidth(int width);
    // A placeholder draws every line as a neutral block instead of its letters.
    void setRedacted(bool redacted);
    bool isRedacted() const { return m_redacted; }

    // The lines as drawn at `width`.
    QStringList lines(int width) const;
    static QStringList wrap(const QString &text, const QFont &font, qreal width, int maxLines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    QColor m_color;
    int m_maxLines;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    qreal m_lineSpacing = 0;
    int m_preferredWidth = 280;
    bool m_redacted = false;
};
