/*
 * Lays out a label and one or more values by hand instead of with a layout. They go side by side
 * when everything fits on one line at the given width, and otherwise the label sits above the
 * values. arrange() is the one layout routine. With apply false it only measures, for sizeHint(),
 * minimumSizeHint() and heightForWidth(), and resizeEvent() calls it with apply true to place the
 * children, so the height reported always matches the placement. The height-for-width size policy
 * makes parent layouts ask heightForWidth().
 */
#include "Pexora/detail/KeyValueRow.h"

#include "Pexora/detail/PXFittedText.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <cmath>

namespace {

// Gap between stacked values, and between the label and the values in stacked mode.
constexpr int valueSpacing = 4;
constexpr int stackedSpacing = 6;

int ceilInt(qreal v)
{
    return int(std::ceil(v));
}

} // namespace

KeyValueRow::KeyValueRow(const QString &label, const QStringList &values, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_values(values)
{
    m_labelText = new PXFittedText(label, PXTextStyles::font(PXTextStyle::subheadline), PXTheme::textSecondary, this);
    m_labelText->setMaximumLines(1);
    const QFont valueFont = PXTextStyles::font(PXTextStyle::subheadline, std::nullopt, PXFontDesign::monospaced);
    for (const QString &value : values) {
        auto *text = new PXFittedText(value, valueFont, PXTheme::white, this);
        text->setMaximumLines(1);
        text->setMinimumScaleFactor(0.75);
        text->setSelectable(true);
        m_valueTexts.append(text);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(label + QStringLiteral(": ") + values.join(QStringLiteral(", ")));
}

bool KeyValueRow::fitsSideBySide(int width) const
{
    qreal widest = 0;
    for (const PXFittedText *t : m_valueTexts)
        widest = std::max(widest, t->naturalWidth());
    // The widest value decides. For example, a label of 80, a gap of 12 and a widest value of 120
    // need a width of at least 212.
    return ceilInt(m_labelText->naturalWidth()) + minimumGap + ceilInt(widest) <= width;
}

int KeyValueRow::arrange(int width, bool apply) const
{
    const int labelWidth = ceilInt(m_labelText->naturalWidth());
    const int labelHeight = m_labelText->sizeHint().height();
    int y = verticalPadding;
    if (fitsSideBySide(width)) {
        // Side by side: first baselines aligned, values right-aligned in a column.
        const int baselineShift = m_valueTexts.isEmpty()
            ? 0
            : int(std::lround(m_valueTexts.front()->layoutFor(width).ascent - m_labelText->layoutFor(labelWidth).ascent));
        // baselineShift is the first value's ascent minus the label's. When positive it moves the
        // label down, and when negative it moves the values down, so only the text with the
        // smaller ascent is offset: ascents of 14 and 12 drop the label by 2.
        if (apply)
            m_labelText->setGeometry(0, y + std::max(0, baselineShift), labelWidth, labelHeight);
        int valuesY = y + std::max(0, -baselineShift);
        for (qsizetype i = 0; i < m_valueTexts.size(); ++i) {
            PXFittedText *t = m_valueTexts[i];
            // Each value is capped at the row width and right-aligned by starting at width minus
            // its own width.
            const int w = std::min(ceilInt(t->naturalWidth()), width);
            const int h = t->sizeHint().height();
            if (apply)
                t->setGeometry(width - w, valuesY, w, h);
            valuesY += h + (i + 1 < m_valueTexts.size() ? valueSpacing : 0);
        }
        // The height is whichever column ends lower, the label's or the values', plus the bottom
        // padding.
        return std::max(y + labelHeight + std::max(0, baselineShift), valuesY) + verticalPadding;
    }
    // Stacked: the label, then the values each as wide as the row allows.
    if (apply)
        m_labelText->setGeometry(0, y, std::min(labelWidth, width), labelHeight);
    // In stacked mode the label is never shifted, and values start after its height plus the
    // stacked gap.
    y += labelHeight + stackedSpacing;
    for (qsizetype i = 0; i < m_valueTexts.size(); ++i) {
        PXFittedText *t = m_valueTexts[i];
        const int h = t->sizeHint().height();
        if (apply)
            t->setGeometry(0, y, std::min(ceilInt(t->naturalWidth()), width), h);
        y += h + (i + 1 < m_valueTexts.size() ? valueSpacing : 0);
    }
    return y + verticalPadding;
}

QSize KeyValueRow::sizeHint() const
{
    qreal widest = 0;
    for (const PXFittedText *t : m_valueTexts)
        widest = std::max(widest, t->naturalWidth());
    // The preferred width is exactly the side-by-side width, so the height hint is the one-line
    // layout's height.
    const int w = ceilInt(m_labelText->naturalWidth()) + minimumGap + ceilInt(widest);
    return QSize(w, arrange(w, false));
}

QSize KeyValueRow::minimumSizeHint() const
{
    // The minimum width is the label's own minimum, and the height is whatever arrange() measures
    // at that width.
    return QSize(m_labelText->minimumSizeHint().width(), arrange(m_labelText->minimumSizeHint().width(), false));
}

int KeyValueRow::heightForWidth(int width) const
{
    return arrange(width, false);
}

void KeyValueRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Places the children at the actual width, using the same branch that heightForWidth()
    // measured.
    arrange(width(), true);
}
