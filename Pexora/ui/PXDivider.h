#pragma once

#include <QWidget>

// A hairline rule, 1 point tall and as wide as it is offered.
class PXDivider : public QWidget
{
    Q_OBJECT
public:
    explicit PXDivider(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
