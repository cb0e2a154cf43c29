#pragma once

#include <QLayout>
#include <QList>

// The grid of the Our Apps screen: as many columns of at least 300 points as fit, 16 points
// apart, rows 16 points apart, inset 20 points left and right and 16 top and bottom. The cards
// of a row share its height (the tallest card's), so their buttons line up at the bottom.
class CardGridLayout : public QLayout
{
public:
    static constexpr int minColumnWidth = 300;
    static constexpr int gap = 16;
    static constexpr int insetH = 20;
    static constexpr int insetV = 16;

    explicit CardGridLayout(QWidget *parent = nullptr);
    ~CardGridLayout() override;

    // How many columns a width holds (at least one).
    static int columns(int width);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
};
