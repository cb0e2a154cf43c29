/*
 * Builds a titled form group as a section header stacked above a rounded card. The card has its
 * own vertical layout, so every row added later lands inside the padded card, below the header.
 */
#include "QuorixUI/FormSection.h"

#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXSectionHeader.h"

#include <QVBoxLayout>

FormSection::FormSection(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    // Zero margins keep the header and card flush with the section's own edges.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(headerSpacing);
    m_header = new PXSectionHeader(title, std::nullopt, nullptr, this);
    column->addWidget(m_header);
    m_card = new PXCardBackground(cardRadius, std::nullopt, this);
    column->addWidget(m_card);
    // This row layout belongs to the card, not to this widget, so the labels from addTextRow sit
    // inside the card's padding.
    m_rows = new QVBoxLayout(m_card);
    m_rows->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    m_rows->setSpacing(rowSpacing);
}

QString FormSection::title() const
{
    return m_header->title();
}

void FormSection::setTitle(const QString &title)
{
    m_header->setTitle(title);
}

PXLabel *FormSection::addTextRow(const QString &text, PXTextStyle style, const QColor &color)
{
    auto *label = new PXLabel(text, style, color, m_card);
    label->setWordWrap(true);
    m_rows->addWidget(label);
    return label;
}
