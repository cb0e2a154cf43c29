/*
 * Lays out the placeholder row: a spinner when loading, otherwise the symbol if one is given, then
 * the text taking the remaining width. The text also becomes the row's accessible name.
 */
#include "Pexora/detail/StateRow.h"

#include "Pexora/detail/PXFittedText.h"
#include "Pexora/detail/PXSpinner.h"
#include "Pexora/detail/PXSymbolIcon.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QHBoxLayout>

StateRow::StateRow(const QString &text, const std::optional<QString> &symbol, bool isLoading, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_symbol(symbol)
    , m_isLoading(isLoading)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 14, 0, 14);
    row->setSpacing(10);
    const QFont font = PXTextStyles::font(PXTextStyle::subheadline);
    if (isLoading)
        row->addWidget(new PXSpinner(PXTheme::accent, PXSpinner::smallSize, this), 0, Qt::AlignVCenter);
    else if (symbol)
        row->addWidget(new PXSymbolIcon(*symbol, PXTheme::textTertiary, font.pixelSize(), this), 0, Qt::AlignVCenter);
    auto *label = new PXFittedText(text, font, PXTheme::textSecondary, this);
    row->addWidget(label, 1, Qt::AlignVCenter);
    setAccessibleName(text);
}

std::optional<QString> StateRow::shownSymbol() const
{
    // Mirrors the constructor's choice, so the symbol is reported only when it was actually laid
    // out.
    return m_isLoading ? std::nullopt : m_symbol;
}
