/*
 * Shows a block of text in a dark rounded well, clamped to collapsedLines until expanded, with an
 * optional footer. The footer holds a Show More / Show Less button when isLong judges the text
 * long. It holds a "Truncated" note when the caller says the text was cut. The button flips
 * m_expanded through setExpanded, which changes the text's line limit and the button's label
 * together. The constructor ends in setExpanded(false), so the first label is set the same way as
 * later ones.
 */
#include "Pexora/detail/PXCodeBlock.h"

#include "Pexora/detail/PXFittedText.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal boxRadius = 12;
constexpr int boxPadding = 12;
const QColor codeColor(201, 214, 238);

// The dark well the text sits in.
class CodeWell : public QWidget
{
public:
    explicit CodeWell(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // A 35% black fill with a one-pixel hairline stroke, inset so it stays inside the rounded
        // edge.
        p.fillPath(PXShapes::continuousRoundedRect(r, boxRadius), QColor::fromRgbF(0, 0, 0, 0.35f));
        p.setPen(QPen(PXTheme::hairline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(r, 1), boxRadius - 0.5));
    }
};

// A borderless text button with a symbol, in the accent colour.
class PlainButton : public QAbstractButton
{
public:
    explicit PlainButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFont(PXTextStyles::font(PXTextStyle::footnote, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // Tab focus only, so a mouse click does not move keyboard focus onto the button.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setLabel(const QString &text, const QString &symbol)
    {
        setText(text);
        m_symbol = symbol;
        setAccessibleName(text);
        // The width depends on the label, so the layout must ask for a new size hint.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        const qreal symbol = PXSymbol::glyphExtent(font().pixelSize());
        // Symbol, a 4-pixel gap, then the text; as tall as the taller of the symbol and the text
        // line.
        return QSize(int(std::ceil(symbol + 4 + fm.horizontalAdvance(text()))), int(std::ceil(std::max(symbol, fm.height()))));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = isDown() ? PXTheme::withOpacity(PXTheme::accent, 0.6) : PXTheme::accent;
        const qreal symbol = PXSymbol::glyphExtent(font().pixelSize());
        PXSymbol::draw(p, QRectF(0, (height() - symbol) / 2, symbol, symbol), m_symbol, color, font().pixelSize());
        const QFontMetricsF fm(font());
        p.setFont(font());
        p.setPen(color);
        // This baseline centres the text's ascent-to-descent box vertically in the button.
        p.drawText(QPointF(symbol + 4, (height() + fm.ascent() - fm.descent()) / 2), text());
        if (hasFocus()) {
            p.setPen(QPen(PXTheme::withOpacity(PXTheme::accent, 0.5), 1));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
    }

private:
    QString m_symbol;
};

} // namespace

bool PXCodeBlock::isLong(const QString &text)
{
    // Newlines plus one counts lines, empty ones included: eight newlines make nine lines, which
    // is long.
    if (text.count(QLatin1Char('\n')) + 1 > collapsedLines)
        return true;
    if (text.size() <= longCharacters)
        return false; // never more characters than code units
    // Characters as a reader counts them: grapheme clusters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    // toNextBoundary returns -1 at the end of the text, and each boundary after the start closes
    // one grapheme. Counting stops as soon as 480 is passed. For example, 500 code units of
    // surrogate-pair emoji are only 250 characters and stay short.
    while (finder.toNextBoundary() >= 0) {
        if (++characters > longCharacters)
            return true;
    }
    return false;
}

PXCodeBlock::PXCodeBlock(const QString &text, bool wasTruncated, QWidget *parent)
    : QWidget(parent)
    , m_wasTruncated(wasTruncated)
{
    setObjectName(QStringLiteral("codeBlock"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *well = new CodeWell(this);
    auto *wellLayout = new QVBoxLayout(well);
    wellLayout->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding);
    m_text = new PXFittedText(QString(), PXTextStyles::font(PXTextStyle::caption2, std::nullopt, PXFontDesign::monospaced),
                              codeColor, well);
    m_text->setObjectName(QStringLiteral("codeText"));
    // Multi-line must be set before the text, because setText cleans as a block or as a line
    // according to the mode at that moment.
    m_text->setMultiLine(true);
    m_text->setText(text);
    m_text->setMaximumLines(collapsedLines);
    m_text->setSelectable(true);
    wellLayout->addWidget(m_text);
    column->addWidget(well);

    const bool showsToggle = isLong(text);
    if (showsToggle || wasTruncated) {
        auto *footer = new QHBoxLayout;
        footer->setSpacing(8);
        if (showsToggle) {
            auto *button = new PlainButton(this);
            button->setObjectName(QStringLiteral("codeBlockToggle"));
            m_toggle = button;
            // The lambda reads m_expanded at click time, so each click toggles from the current
            // state.
            connect(button, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
            footer->addWidget(button, 0, Qt::AlignVCenter);
        }
        footer->addStretch(1);
        if (wasTruncated) {
            auto *note = new PXFittedText(QStringLiteral("Truncated"), PXTextStyles::font(PXTextStyle::caption2),
                                          PXTheme::textTertiary, this);
            note->setObjectName(QStringLiteral("codeTruncated"));
            note->setMaximumLines(1);
            footer->addWidget(note, 0, Qt::AlignVCenter);
        }
        column->addLayout(footer);
    }
    setExpanded(false);
}

QString PXCodeBlock::text() const
{
    return m_text->text();
}

void PXCodeBlock::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // 0 lifts the line limit.
    m_text->setMaximumLines(expanded ? 0 : collapsedLines);
    // m_toggle is only ever set to a PlainButton, so the cast matches. It stays null when the text
    // is short, and then no label is set.
    if (auto *button = static_cast<PlainButton *>(m_toggle)) {
        if (expanded)
            button->setLabel(QStringLiteral("Show Less"), QStringLiteral("chevron.up"));
        else
            button->setLabel(QStringLiteral("Show More"), QStringLiteral("chevron.down"));
    }
}
