#pragma once

#include <QWidget>

class OurAppsView;
class PromoModel;

// The whole Our Apps screen for a host application's own model, on the screen background, for
// the running application as a desktop build.
class OtherAppsView : public QWidget
{
    Q_OBJECT
public:
    explicit OtherAppsView(PromoModel *model, QWidget *parent = nullptr);

    OurAppsView *screen() const { return m_screen; }

private:
    OurAppsView *m_screen;
};
