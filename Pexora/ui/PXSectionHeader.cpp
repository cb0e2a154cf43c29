/*
 * Builds a section header as a horizontal row: an upper-case tracked title, a private count chip
 * that paints its own capsule, an expanding spacer and an optional trailing widget placed after
 * it. Setting the title or the count refreshes the accessible name, which joins the title with the
 * formatted count. The chip is hidden whenever showsCountChip rejects the count.
 */
#include "Pexora/ui/PXSectionHeader.h"

#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace {

// Padding added on each side of the text in the chip's size hint.
constexpr qreal chipPaddingH = 6;
constexpr qreal chipPaddingV = 2;

class CountChip : public QWidget
{
public:
    explicit CountChip(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The chip's size policy is Fixed, so updateGeometry is what makes the layout take the new
    // size hint.
    void setText(const QString &text)
    {
        m_text = text;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFont f = font();
        const QFontMetricsF fm(f);
        // The width is the tracked text advance plus padding on both sides, rounded up so the text
        // never clips: a text 11.3 wide gives 11.3 + 12 = 23.3, which becomes 24.
        return QSizeF(std::ceil(PXTextStyles::advance(f, m_text, true) + 2 * chipPaddingH),
                      std::ceil(fm.height() + 2 * chipPaddingV))
            .toSize();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.fillPath(PXShapes::capsule(r), PXTheme::chipFill);
        const QFont f = font();
        const QFontMetricsF fm(f);
        const qreal width = PXTextStyles::advance(f, m_text, true);
        // Placing the baseline half of (ascent - descent) below the centre centres the glyphs' box
        // vertically.
        const qreal baseline = r.center().y() + (fm.ascent() - fm.descent()) / 2;
        p.setPen(PXTheme::textSecondary);
        PXTextStyles::drawText(p, {r.center().x() - width / 2, baseline}, f, m_text, true);
    }

private:
    QString m_text;
};

} // namespace

PXSectionHeader::PXSectionHeader(const QString &title, std::optional<qint64> count, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 0, 4, 0);
    m_layout->setSpacing(8);

    // The label starts empty; setTitle below fills it and, in the same step, sets the accessible
    // name.
    m_titleLabel = new PXLabel(QString(), PXTextStyle::caption2, PXTheme::textSecondary, this);
    m_titleLabel->setWeight(QFont::DemiBold).setTracking(1.2).setUpperCase(true);
    m_layout->addWidget(m_titleLabel, 0, Qt::AlignVCenter);

    // The chip must exist before setCount runs, because setCount casts m_chip back to CountChip to
    // set its text.
    auto *chip = new CountChip(this);
    chip->setFont(PXTextStyles::font(PXTextStyle::caption2, QFont::Bold));
    m_chip = chip;
    m_layout->addWidget(m_chip, 0, Qt::AlignVCenter);
    // The expanding spacer pushes a trailing widget, which is added after it, to the right edge.
    m_layout->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Initial values go through the setters, so chip visibility and the accessible name follow the
    // same rules as later changes.
    setTitle(title);
    setCount(count);
    setTrailing(trailing);
}

bool PXSectionHeader::showsCountChip(std::optional<qint64> count)
{
    // Absent, zero and negative counts all hide the chip: 0 gives false and 3 gives true.
    return count.has_value() && *count > 0;
}

QString PXSectionHeader::countText(qint64 count)
{
    // Uses the default QLocale, so 12345 becomes "12,345" under an English locale.
    return QLocale().toString(count);
}

bool PXSectionHeader::isCountChipVisible() const
{
    return !m_chip->isHidden();
}

void PXSectionHeader::setTitle(const QString &title)
{
    m_title = title;
    m_titleLabel->setText(title);
    updateAccessibility();
}

void PXSectionHeader::setCount(std::optional<qint64> count)
{
    m_count = count;
    const bool shown = showsCountChip(count);
    if (shown)
        static_cast<CountChip *>(m_chip)->setText(countText(*count));
    m_chip->setHidden(!shown);
    updateAccessibility();
}

void PXSectionHeader::setTrailing(QWidget *trailing)
{
    // Passing the current widget again must do nothing, or the code below would delete the widget
    // that is in use.
    if (m_trailing == trailing)
        return;
    if (m_trailing) {
        m_layout->removeWidget(m_trailing);
        m_trailing->hide();
        // hide() takes the old accessory off screen at once, and deleteLater frees it when control
        // returns to the event loop.
        m_trailing->deleteLater();
    }
    m_trailing = trailing;
    if (trailing)
        m_layout->addWidget(trailing, 0, Qt::AlignVCenter);
}

void PXSectionHeader::updateAccessibility()
{
    QString name = m_title;
    // The accessible name matches what is shown: the title "Cameras" with a count of 2 reads
    // "Cameras, 2", and without a chip it is the title alone.
    if (showsCountChip(m_count))
        name += QStringLiteral(", ") + countText(*m_count);
    setAccessibleName(name);
}
