/*
 * Shows the scan state of a device's open ports as one column of sections, all built once in the
 * constructor: a progress block with spinner, percentage and bar, a divider, an empty-state row, a
 * container of port rows and a small tail spacer. After construction, setState is the one entry
 * point. It updates the progress readout whenever the value changes and rebuilds the port rows
 * only when the list changes. It then chooses which sections are visible.
 */
#include "Pexora/detail/OpenPortsListView.h"

#include "Pexora/detail/OpenPortRow.h"
#include "Pexora/detail/PXFittedText.h"
#include "Pexora/detail/PXProgressBar.h"
#include "Pexora/detail/PXSpinner.h"
#include "Pexora/detail/StateRow.h"
#include "Pexora/ui/PXDivider.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QVBoxLayout>

#include <cmath>

OpenPortsListView::OpenPortsListView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("openPortsList"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_progressBlock = new QWidget(this);
    m_progressBlock->setObjectName(QStringLiteral("portProgress"));
    auto *block = new QVBoxLayout(m_progressBlock);
    block->setContentsMargins(0, 14, 0, 14);
    block->setSpacing(10);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new PXSpinner(PXTheme::accent, PXSpinner::smallSize, m_progressBlock), 0, Qt::AlignVCenter);
    line->addWidget(new PXFittedText(QStringLiteral("Probing ports\u2026"), PXTextStyles::font(PXTextStyle::subheadline),
                                     PXTheme::textSecondary, m_progressBlock),
                    0, Qt::AlignVCenter);
    line->addStretch(1);
    m_percent = new PXFittedText(QString(), PXTextStyles::font(PXTextStyle::footnote, QFont::DemiBold), PXTheme::accent,
                                 m_progressBlock);
    m_percent->setObjectName(QStringLiteral("portProgressPercent"));
    m_percent->setMaximumLines(1);
    m_percent->setAlignment(Qt::AlignRight);
    // Wide enough for "100%", so the row does not shift as the number grows.
    m_percent->setMinimumWidth(int(std::ceil(PXTextStyles::advance(m_percent->font(), QStringLiteral("100%"), true))));
    line->addWidget(m_percent, 0, Qt::AlignVCenter);
    block->addLayout(line);
    m_bar = new PXProgressBar(PXTheme::accent, m_progressBlock);
    block->addWidget(m_bar);
    m_column->addWidget(m_progressBlock);

    m_progressDivider = new PXDivider(this);
    m_column->addWidget(m_progressDivider);

    m_emptyRow = new StateRow(QStringLiteral("No open ports found"), QStringLiteral("lock.shield"), false, this);
    m_emptyRow->setObjectName(QStringLiteral("noOpenPorts"));
    m_column->addWidget(m_emptyRow);

    m_rows = new QWidget(this);
    m_rowsColumn = new QVBoxLayout(m_rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    m_column->addWidget(m_rows);

    m_tail = new QWidget(this);
    m_tail->setFixedHeight(4);
    m_column->addWidget(m_tail);

    // Starts as loading at 0%. Because m_progress begins at -1 and m_built at false, this first
    // call sets the percentage text and builds the (empty) rows.
    setState({}, true, 0);
}

QString OpenPortsListView::percentText(double progress, const QLocale &locale)
{
    // NaN becomes 0 and values outside 0..1 are clamped before rounding: 0.416 gives "42%", 1.7
    // gives "100%".
    const double clamped = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    return locale.toString(int(std::lround(clamped * 100))) + locale.percent();
}

bool OpenPortsListView::isShowingProgress() const
{
    return !m_progressBlock->isHidden();
}

QString OpenPortsListView::progressText() const
{
    return m_percent->text();
}

void OpenPortsListView::setState(const OpenPortList &ports, bool isLoading, double progress)
{
    // Progress is applied before the early return below, so a new value shows even when the ports
    // and loading state are unchanged.
    if (progress != m_progress) {
        m_progress = progress;
        const QString percent = percentText(progress, QLocale());
        m_percent->setText(percent);
        m_bar->setValue(progress);
        m_progressBlock->setAccessibleName(QStringLiteral("Probing ports\u2026 ") + percent);
    }
    if (m_built && ports == m_ports && isLoading == m_isLoading)
        return;
    // Only a changed list rebuilds the rows; a change of isLoading alone just switches visibility.
    const bool portsChanged = !m_built || ports != m_ports;
    m_built = true;
    m_ports = ports;
    m_isLoading = isLoading;
    if (portsChanged)
        rebuildRows();
    // Visibility by case: loading with no ports shows only the progress block; loading with ports
    // adds the divider and the rows; done with ports shows the rows and the tail; done with none
    // shows only the empty row.
    m_progressBlock->setHidden(!isLoading);
    m_progressDivider->setHidden(!isLoading || ports.isEmpty());
    m_emptyRow->setHidden(isLoading || !ports.isEmpty());
    m_rows->setHidden(ports.isEmpty());
    m_tail->setHidden(isLoading || ports.isEmpty());
}

void OpenPortsListView::rebuildRows()
{
    // takeAt(0) returns null once the layout is empty; each row and divider widget is deleted
    // along with its layout item.
    while (QLayoutItem *item = m_rowsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_ports.size(); ++i) {
        // Dividers go only between rows, so n ports give n - 1 dividers.
        if (i > 0)
            m_rowsColumn->addWidget(new PXDivider(m_rows));
        m_rowsColumn->addWidget(new OpenPortRow(m_ports[i], m_rows));
    }
}
