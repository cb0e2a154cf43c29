/*
 * Draws plain text that wrap() breaks into lines with QTextLayout, returning at most maxLines
 * strings with the last one elided. heightForWidth() and paintEvent() both go through lines(),
 * which calls wrap() with the current font and width, so the measured height and the drawn lines
 * agree. Setters that change the size call updateGeometry(), and those that change only the look
 * call update().
 */
#include "QuorixUI/ClampedText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ClampedText::ClampedText(const QString &text, const QFont &font, const QColor &color, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_maxLines(maxLines)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The accessible name carries the full text, even when the lines are cut or redacted.
    setAccessibleName(text);
}

void ClampedText::setText(const QString &text)
{
    // Equal text returns early and causes no new layout.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ClampedText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ClampedText::setHorizontalAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ClampedText::setLineSpacing(qreal extra)
{
    m_lineSpacing = extra;
    updateGeometry();
}

void ClampedText::setPreferredWidth(int width)
{
    m_preferredWidth = width;
    updateGeometry();
}

void ClampedText::setRedacted(bool redacted)
{
    m_redacted = redacted;
    update();
}

QStringList ClampedText::wrap(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList result;
    if (text.isEmpty() || width <= 0)
        return result;
    // Hard line breaks from the text itself stay; everything else wraps at word boundaries and,
    // for words wider than the line, anywhere.
    QString flat = text;
    // A line separator breaks the line inside one paragraph; the separators are removed from each
    // line before it is returned.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Only each line's start and length are kept; the strings are cut from the flattened text
        // afterwards.
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    const bool cut = maxLines > 0 && ranges.size() > maxLines;
    const int count = cut ? maxLines : int(ranges.size());
    const QFontMetricsF metrics(font);
    for (int i = 0; i < count; ++i) {
        QString line = flat.mid(ranges[i].first, ranges[i].second);
        line.remove(QChar::LineSeparator);
        if (cut && i == count - 1) {
            // The rest of the text goes into the last line's ellipsis.
            line = metrics.elidedText(flat.mid(ranges[i].first).remove(QChar::LineSeparator) + QStringLiteral("\u2026"),
                                      Qt::ElideRight, width);
        }
        // Trailing spaces of a wrapped line would pull centred lines off centre.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        result.append(line);
    }
    return result;
}

QStringList ClampedText::lines(int width) const
{
    return wrap(m_text, font(), width, m_maxLines);
}

int ClampedText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    // Empty text still reserves one line. Example: three lines of height 16 with spacing 2 give
    // ceil(48 + 4) = 52.
    const qsizetype n = std::max<qsizetype>(1, lines(width).size());
    return int(std::ceil(n * metrics.height() + (n - 1) * m_lineSpacing));
}

QSize ClampedText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The extra pixel absorbs rounding, and the preferred width (280 by default) caps long texts.
    const int natural = int(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
    const int width = std::min(natural, m_preferredWidth);
    return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    // At most four average characters wide and one line tall.
    return {std::min(sizeHint().width(), int(std::ceil(metrics.averageCharWidth() * 4))), int(std::ceil(metrics.height()))};
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_color);
    const QFontMetricsF metrics(font());
    qreal y = 0;
    for (const QString &line : lines(width())) {
        const QRectF box(0, y, width(), metrics.height());
        y += metrics.height() + m_lineSpacing;
        if (m_redacted) {
            const qreal w = metrics.horizontalAdvance(line);
            // Only centring moves a block; any other alignment starts it at the left edge.
            const qreal x = m_alignment & Qt::AlignHCenter ? (width() - w) / 2 : 0;
            // The block covers the middle 64% of the line, with 18% left free above and below.
            const QRectF block(x, box.top() + box.height() * 0.18, w, box.height() * 0.64);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(m_color.redF(), m_color.greenF(), m_color.blueF(), 0.18f));
            painter.drawRoundedRect(block, 4, 4);
            continue;
        }
        // Each string is already wrapped, so it is drawn as a single line at the top of its box.
        painter.drawText(box, int(m_alignment | Qt::AlignTop) | Qt::TextSingleLine, line);
    }
}

void ClampedText::changeEvent(QEvent *event)
{
    // A new font changes the wrapping, and with it the height for a given width.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
