/*
 * Defines the named text styles as a table of pixel sizes and weights, and builds fonts from that
 * table with a list of fallback families for each design. It also measures and draws text whose
 * digits are set in cells of equal width. advance() and drawText() split the text in the same way,
 * into runs of non-digits and single digits, so a measured width matches what is drawn.
 */
#include "Pexora/ui/PXTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

struct StyleRow {
    PXTextStyle style;
    const char *name;
    PXTextStyles::Spec spec;
};

// Point sizes and weights of the dark desktop text styles.
constexpr std::array<StyleRow, 11> styleRows = {{
    {PXTextStyle::largeTitle, "largeTitle", {26, QFont::Normal}},
    {PXTextStyle::title, "title", {22, QFont::Normal}},
    {PXTextStyle::title2, "title2", {17, QFont::Normal}},
    {PXTextStyle::title3, "title3", {15, QFont::Normal}},
    {PXTextStyle::headline, "headline", {13, QFont::Bold}},
    {PXTextStyle::body, "body", {13, QFont::Normal}},
    {PXTextStyle::callout, "callout", {12, QFont::Normal}},
    {PXTextStyle::subheadline, "subheadline", {11, QFont::Normal}},
    {PXTextStyle::footnote, "footnote", {10, QFont::Normal}},
    {PXTextStyle::caption, "caption", {10, QFont::Normal}},
    {PXTextStyle::caption2, "caption2", {10, QFont::Medium}},
}};

QStringList familiesFor(PXFontDesign design)
{
    // Inter is the closest match to the platform's system face; the rest are what Debian ships
    // by default. There is no rounded face on Linux, so rounded falls back to the sans.
    switch (design) {
    case PXFontDesign::monospaced:
        return {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")};
    case PXFontDesign::rounded:
    case PXFontDesign::standard:
        break;
    }
    return {QStringLiteral("Inter"), QStringLiteral("Cantarell"), QStringLiteral("Noto Sans"),
            QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};
}

// Only ASCII 0 to 9 count as digits; other numerals keep their proportional width.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The cell is the widest advance among the ten ASCII digits, so no digit is wider than the cell it
// is placed in.
qreal digitCell(const QFontMetricsF &fm)
{
    qreal cell = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        cell = std::max(cell, fm.horizontalAdvance(QString(QChar(d))));
    return cell;
}

} // namespace

namespace PXTextStyles {

Spec spec(PXTextStyle style)
{
    return styleRows[size_t(style)].spec;
}

QString name(PXTextStyle style)
{
    return QString::fromLatin1(styleRows[size_t(style)].name);
}

QFont systemFont(qreal pixelSize, QFont::Weight weight, PXFontDesign design)
{
    QFont f;
    f.setFamilies(familiesFor(design));
    if (design == PXFontDesign::monospaced)
        f.setStyleHint(QFont::Monospace);
    else
        f.setStyleHint(QFont::SansSerif);
    // Rounded to whole pixels and clamped to at least 1. Example: 12.5 becomes 13.
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

QFont font(PXTextStyle style, std::optional<QFont::Weight> weight, PXFontDesign design)
{
    const Spec s = spec(style);
    // With no weight given, the style's own weight is used; the caption2 style, for example, is
    // Medium.
    return systemFont(s.pixelSize, weight.value_or(s.weight), design);
}

QFont tracked(QFont font, qreal tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

qreal advance(const QFont &font, const QString &text, bool monospacedDigits)
{
    const QFontMetricsF fm(font);
    if (!monospacedDigits)
        return fm.horizontalAdvance(text);
    const qreal cell = digitCell(fm);
    qreal width = 0;
    qsizetype runStart = 0;
    // Runs one step past the end so that a trailing run of non-digits is still measured. Example:
    // for "v12" the result is the advance of "v" plus two cells; empty text gives 0.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isDigit(text[i])) {
            if (i > runStart)
                width += fm.horizontalAdvance(text.mid(runStart, i - runStart));
            if (i < text.size())
                width += cell;
            runStart = i + 1;
        }
    }
    return width;
}

void drawText(QPainter &painter, QPointF baselineLeft, const QFont &font, const QString &text,
              bool monospacedDigits)
{
    painter.setFont(font);
    if (!monospacedDigits) {
        painter.drawText(baselineLeft, text);
        return;
    }
    const QFontMetricsF fm(font);
    const qreal cell = digitCell(fm);
    qreal x = baselineLeft.x();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isDigit(text[i])) {
            if (i > runStart) {
                const QString run = text.mid(runStart, i - runStart);
                painter.drawText(QPointF(x, baselineLeft.y()), run);
                x += fm.horizontalAdvance(run);
            }
            if (i < text.size()) {
                // Each digit is centred in its cell. Example: with a cell of 7 and a "1" whose
                // advance is 4, the digit is drawn 1.5 to the right of the cell's start.
                const QString digit(text[i]);
                const qreal w = fm.horizontalAdvance(digit);
                painter.drawText(QPointF(x + (cell - w) / 2, baselineLeft.y()), digit);
                x += cell;
            }
            runStart = i + 1;
        }
    }
}

} // namespace PXTextStyles
