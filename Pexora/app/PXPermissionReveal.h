#pragma once

#include "Pexora/ui/PXSpring.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

// A box that shows or hides one widget with a move-and-fade: the box grows to make room while
// the content slides in from one edge and fades in, and the reverse when it goes. The layout
// around follows the box's height, so neighbours move smoothly too. Driven by a spring on the
// interface's animation clock; off screen the change is immediate.
class PXPermissionReveal : public QWidget
{
    Q_OBJECT
public:
    enum class Edge { top, bottom };

    // Takes ownership of `content`.
    PXPermissionReveal(QWidget *content, Edge edge, double response, QWidget *parent = nullptr);

    // Space around the content while it is shown; `collapsedHeight` stays when it is hidden.
    void setContentMargins(QMargins margins, int collapsedHeight = 0);
    // The content's widest extent; it is centred in the box when the box is wider.
    void setMaximumContentWidth(int width);

    void setRevealed(bool revealed, bool animated = true);
    bool isRevealed() const { return m_revealed; }
    // 0 hidden ... 1 shown, where the motion is now.
    qreal progress() const { return m_progress; }
    bool isAnimating() const { return m_animating; }

    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void tick(double now);
    void apply(qreal progress);
    void placeContent();
    int fullHeight() const;
    int heightFor(qreal progress) const;

    QWidget *m_holder = nullptr; // shown and hidden in the content's place, with its siblings
    QPointer<QWidget> m_content;
    const Edge m_edge;
    QMargins m_margins;
    int m_collapsedHeight = 0;
    int m_maxContentWidth = QWIDGETSIZE_MAX;
    PXSpring m_spring;
    bool m_revealed = false;
    bool m_animating = false;
    QMetaObject::Connection m_tick;
    qreal m_progress = 0;
    QGraphicsOpacityEffect *m_fade = nullptr;
};
