#pragma once

#include <QWidget>

// The settings window's content until the account screen exists: the product's mark on the
// background, under the title of the pane.
class PXAccountPlaceholderView : public QWidget
{
    Q_OBJECT
public:
    explicit PXAccountPlaceholderView(QWidget *parent = nullptr);
};
