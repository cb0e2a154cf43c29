/*
 * Lays cards out in rows of equal-width columns. place() derives the column count and width from
 * the offered width and gives each row its tallest item's height. heightForWidth() calls it only
 * to measure, while setGeometry() also places the items. The layout owns its items and deletes
 * them when it is destroyed.
 */
#include "QuorixUI/CardGridLayout.h"

#include <QWidget>

#include <algorithm>

CardGridLayout::CardGridLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

CardGridLayout::~CardGridLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

int CardGridLayout::columns(int width)
{
    const int inner = width - 2 * insetH;
    // Adding one gap lets n columns fit in n widths plus n − 1 gaps: a width of 700 leaves 660
    // inside, and 676 / 316 gives 2 columns.
    return std::max(1, (inner + gap) / (minColumnWidth + gap));
}

void CardGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int CardGridLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *CardGridLayout::itemAt(int index) const
{
    // value() gives null outside the list, which tells QLayout that the items have run out.
    return m_items.value(index);
}

QLayoutItem *CardGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations CardGridLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool CardGridLayout::hasHeightForWidth() const
{
    return true;
}

int CardGridLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize CardGridLayout::sizeHint() const
{
    const int width = minColumnWidth + 2 * insetH;
    return {width, heightForWidth(width)};
}

QSize CardGridLayout::minimumSize() const
{
    // 240 + 40 = 280 wide, with no minimum height.
    return {std::min(minColumnWidth, 240) + 2 * insetH, 0};
}

void CardGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int CardGridLayout::place(const QRect &rect, bool apply) const
{
    const int n = columns(rect.width());
    const int inner = rect.width() - 2 * insetH;
    // Width 700 with 2 columns: (660 − 16) / 2 = 322 per column.
    const int columnWidth = std::max(1, (inner - (n - 1) * gap) / n);
    // Any width left over by the whole-pixel columns goes to both sides, keeping the grid centred.
    const int left = rect.left() + insetH + (inner - (n * columnWidth + (n - 1) * gap)) / 2;
    int y = rect.top() + insetV;
    for (qsizetype start = 0; start < m_items.size(); start += n) {
        const qsizetype end = std::min(m_items.size(), start + n);
        int height = 0;
        for (qsizetype i = start; i < end; ++i) {
            QLayoutItem *item = m_items[i];
            // Items that wrap are measured at the column width, so a row grows to fit its tallest
            // card.
            height = std::max(height, item->hasHeightForWidth() ? item->heightForWidth(columnWidth)
                                                                : item->sizeHint().height());
        }
        if (apply) {
            for (qsizetype i = start; i < end; ++i)
                m_items[i]->setGeometry(QRect(left + int(i - start) * (columnWidth + gap), y, columnWidth, height));
        }
        y += height + gap;
    }
    // The last row's gap is taken back, and the bottom inset is added: an empty grid is 32 tall.
    if (!m_items.isEmpty())
        y -= gap;
    return y + insetV - rect.top();
}
