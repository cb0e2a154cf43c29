/*
 * Lays out and paints text to fit a width. compute tries the base font, then smaller whole-pixel
 * sizes down to the minimum scale, and takes the first size at which the text fits in the allowed
 * lines. When none fits, it cuts the last line with an ellipsis. layoutFor keeps the last two
 * layouts by width, so repeated calls from heightForWidth, sizeHint and paintEvent reuse them.
 * Every setter that changes the result calls invalidate to drop both layouts and ask for new
 * geometry.
 */
#include "Pexora/detail/PXFittedText.h"

#include "Pexora/ui/PXDisplayText.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// A line that could not be measured (no width yet) is laid out as if it had this much room.
constexpr int unboundedWidth = 1 << 20;

QFont scaled(const QFont &font, qreal scale)
{
    QFont f = font;
    // Scale 1 keeps the font untouched; pixel sizes round to whole pixels and never go below 1,
    // while point sizes scale freely.
    if (scale == 1)
        return f;
    if (font.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
    else
        f.setPointSizeF(font.pointSizeF() * scale);
    return f;
}

// starts holds each kept line's offset in the text, so a caller can recover the text from any line
// onward; overflow says more lines than the limit were needed.
struct Wrapped {
    QStringList lines;
    QList<qsizetype> starts;
    bool overflow = false;
};

// The lines of `text` (breaks as U+2028) at `width`; stops after `limit` + 1 lines.
Wrapped wrap(const QString &text, const QFont &font, int width, int limit)
{
    Wrapped out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The line past the limit has already been created before this check, so overflow is
        // reported only when the text needs more than `limit` lines. A limit of 0 never overflows.
        if (limit > 0 && out.lines.size() == limit) {
            out.overflow = true;
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        // Trailing spaces and line separators are dropped from each line before it is stored.
        while (!piece.isEmpty() && (piece.back() == QChar::LineSeparator || piece.back().isSpace()))
            piece.chop(1);
        out.lines.append(piece);
        out.starts.append(line.textStart());
    }
    layout.endLayout();
    return out;
}

QString flattened(QString text)
{
    return text.replace(QChar::LineSeparator, QLatin1Char(' '));
}

} // namespace

int PXFittedText::Layout::height() const
{
    // At least one line high, so an empty text keeps one line's height; rounded up.
    return int(std::ceil(std::max<qsizetype>(1, lines.size()) * lineHeight));
}

PXFittedText::PXFittedText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFont(font);
    setText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setSizePolicy(policy);
}

void PXFittedText::setText(const QString &text)
{
    const QString clean = m_multiLine ? PXDisplayText::block(text) : PXDisplayText::line(text);
    // An unchanged cleaned text keeps the cached layouts.
    if (clean == m_text)
        return;
    m_text = clean;
    setAccessibleName(m_text);
    invalidate();
}

void PXFittedText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void PXFittedText::setMultiLine(bool multiLine)
{
    m_multiLine = multiLine;
    invalidate();
}

void PXFittedText::setMaximumLines(int lines)
{
    m_maxLines = std::max(0, lines);
    invalidate();
}

void PXFittedText::setMinimumScaleFactor(qreal factor)
{
    m_minScale = std::clamp(factor, 0.1, 1.0);
    invalidate();
}

void PXFittedText::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    invalidate();
}

void PXFittedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void PXFittedText::setSelectable(bool selectable)
{
    if (m_selectable == selectable)
        return;
    m_selectable = selectable;
    if (selectable) {
        auto *copy = new QAction(tr("Copy"), this);
        connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(m_text); });
        addAction(copy);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    } else {
        const QList<QAction *> all = actions();
        for (QAction *action : all)
            delete action;
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }
}

void PXFittedText::invalidate()
{
    m_naturalWidth = -1;
    for (Layout &l : m_cache)
        l.width = -1;
    updateGeometry();
    update();
}

PXFittedText::Layout PXFittedText::layoutFor(int width) const
{
    for (const Layout &l : m_cache) {
        if (l.width == width)
            return l;
    }
    Layout l = compute(width);
    m_cache[m_nextCache] = l;
    // Slots are replaced in turn, so the two most recently computed widths stay cached.
    m_nextCache = 1 - m_nextCache;
    return l;
}

PXFittedText::Layout PXFittedText::compute(int width) const
{
    // A width of 0 or less, as sizeHint asks for, lays the text out with breaks only at explicit
    // line breaks.
    const int room = width > 0 ? width : unboundedWidth;
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont base = font();

    auto make = [&](qreal scale) {
        Layout l;
        l.width = width;
        l.scale = scale;
        l.font = scaled(base, scale);
        const QFontMetricsF fm(l.font);
        l.lineHeight = fm.lineSpacing();
        l.ascent = fm.ascent();
        return l;
    };

    // The sizes to try, largest first: whole pixels, down to the minimum scale.
    QList<qreal> scales{1.0};
    // Example: a 15 px font with minimum scale 0.8 tries 15, 14, 13 and 12 px, that is scales 1,
    // 14/15, 13/15 and 12/15. Point-sized fonts step down by 0.05 instead, with a small tolerance
    // so that rounding in the sum does not drop the last step.
    if (m_minScale < 1 && base.pixelSize() > 0) {
        const int px = base.pixelSize();
        const int smallest = int(std::ceil(px * m_minScale));
        for (int p = px - 1; p >= smallest; --p)
            scales.append(qreal(p) / px);
    } else if (m_minScale < 1) {
        for (qreal s = 0.95; s >= m_minScale - 1e-9; s -= 0.05)
            scales.append(s);
    }

    // A single line is measured as one flattened string, so breaks become spaces. If no size fits,
    // the text is elided at the smallest size with the chosen mode.
    if (m_maxLines == 1) {
        const QString flat = flattened(text);
        for (qreal scale : std::as_const(scales)) {
            Layout l = make(scale);
            if (QFontMetricsF(l.font).horizontalAdvance(flat) <= room) {
                l.lines = QStringList{flat};
                return l;
            }
        }
        Layout l = make(scales.back());
        l.lines = QStringList{QFontMetricsF(l.font).elidedText(flat, m_elide, room)};
        l.truncated = true;
        return l;
    }

    for (qreal scale : std::as_const(scales)) {
        Layout l = make(scale);
        Wrapped w = wrap(text, l.font, room, m_maxLines);
        if (!w.overflow) {
            l.lines = w.lines;
            return l;
        }
        if (scale == scales.back()) {
            // Keep what fits; the last line shown carries the rest, cut.
            l.lines = w.lines.mid(0, m_maxLines - 1);
            // On overflow, wrap kept exactly m_maxLines lines, so the start of line m_maxLines - 1
            // exists.
            QString rest = text.mid(w.starts.value(m_maxLines - 1));
            const QFontMetricsF fm(l.font);
            const qsizetype lineEnd = rest.indexOf(QChar::LineSeparator);
            // Example: with two lines allowed and "a\nb\nc", the first line "a" stays. The rest is
            // "b", then a break, so the second line becomes "b…".
            if (lineEnd >= 0) {
                // The text goes on in a later line: this one ends in an ellipsis of its own.
                rest.truncate(lineEnd);
                const QString marked = rest + QChar(0x2026);
                l.lines.append(fm.horizontalAdvance(marked) <= room ? marked
                                                                    : fm.elidedText(rest, Qt::ElideRight, room));
            } else {
                // ElideNone is replaced by ElideRight for the cut last line.
                const Qt::TextElideMode mode = m_elide == Qt::ElideNone ? Qt::ElideRight : m_elide;
                l.lines.append(fm.elidedText(rest, mode, room));
            }
            l.truncated = true;
            return l;
        }
    }
    return make(1);
}

qreal PXFittedText::firstBaseline() const
{
    return layoutFor(width()).ascent;
}

qreal PXFittedText::naturalWidth() const
{
    if (m_naturalWidth >= 0)
        return m_naturalWidth;
    const QFontMetricsF fm(font());
    qreal widest = 0;
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (const QString &p : paragraphs)
        widest = std::max(widest, fm.horizontalAdvance(p));
    // Cached until invalidate; measured at the unscaled font as the widest paragraph between
    // newlines.
    m_naturalWidth = widest;
    return widest;
}

QSize PXFittedText::sizeHint() const
{
    // The layout at width 0 counts only explicit line breaks, capped by the line limit, for the
    // height, paired with the full-size width.
    const Layout l = layoutFor(0);
    return QSize(int(std::ceil(naturalWidth())), l.height());
}

QSize PXFittedText::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    // Narrow enough for one letter and an ellipsis, or for the whole text if that is shorter; one
    // line high at the smallest scale.
    const qreal least = fm.horizontalAdvance(QStringLiteral("M\u2026"));
    return QSize(int(std::ceil(std::min(naturalWidth(), least))), int(std::ceil(fm.lineSpacing() * m_minScale)));
}

bool PXFittedText::hasHeightForWidth() const
{
    // A single-line text has the same height at any width.
    return m_maxLines != 1;
}

int PXFittedText::heightForWidth(int width) const
{
    return layoutFor(width).height();
}

void PXFittedText::paintEvent(QPaintEvent *event)
{
    const Layout l = layoutFor(width());
    QPainter p(this);
    p.setFont(l.font);
    p.setPen(m_color);
    const QFontMetricsF fm(l.font);
    const QRect exposed = event->rect();
    for (qsizetype i = 0; i < l.lines.size(); ++i) {
        const qreal top = i * l.lineHeight;
        // Lines wholly outside the exposed rectangle are skipped.
        if (top > exposed.bottom() || top + l.lineHeight < exposed.top())
            continue;
        qreal x = 0;
        // Right and centre alignment are measured per line, from that line's advance in the
        // layout's font.
        if (m_alignment & Qt::AlignRight)
            x = width() - fm.horizontalAdvance(l.lines[i]);
        else if (m_alignment & Qt::AlignHCenter)
            x = (width() - fm.horizontalAdvance(l.lines[i])) / 2;
        p.drawText(QPointF(x, top + l.ascent), l.lines[i]);
    }
}

void PXFittedText::changeEvent(QEvent *event)
{
    // Layouts and the natural width depend on font(), so a font change must drop them.
    if (event->type() == QEvent::FontChange)
        invalidate();
    QWidget::changeEvent(event);
}
