/*
 * Builds the whole placeholder in its constructor. A margin-free outer layout holds the accent
 * background, and the background's own column stacks the wordmark and the centred title, then ends
 * in a stretch that keeps both at the top.
 */
#include "Pexora/app/PXAccountPlaceholderView.h"

#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXWordmark.h"

#include <QVBoxLayout>

PXAccountPlaceholderView::PXAccountPlaceholderView(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    // Zero margins let the background fill the whole widget.
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new PXBackground(PXTheme::accent, this);
    outer->addWidget(background);
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(24, 32, 24, 24);
    column->setSpacing(14);
    column->addWidget(new PXWordmark(26, background), 0, Qt::AlignHCenter);
    auto *title = new PXLabel(tr("Account"), PXTextStyle::title2, PXTheme::textSecondary, background);
    title->setWeight(QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addStretch(1);
}
