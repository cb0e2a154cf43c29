/*
 * Paints decoration that spills outside a target widget's frame, using a sibling widget that
 * mirrors the target. The constructor parents it to the target's parent and installs an event
 * filter on the target. The filter calls sync() on each move, resize, show, hide, reparent or
 * restacking, so the geometry, stacking and visibility stay matched. paintEvent hands the painter
 * and the target's rect in local coordinates to the caller's paint function.
 */
#include "Pexora/ui/PXOverhang.h"

#include <QEvent>
#include <QPainter>

PXOverhang::PXOverhang(QWidget *target, QMargins margins, PaintFunction paint)
    : QWidget(target->parentWidget()), m_target(target), m_margins(margins), m_paint(std::move(paint))
{
    // The overlay sits over neighbours but must not take their clicks or focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    // Without a parent this would be a window of its own; it only shows once parented.
    if (!parentWidget())
        setAttribute(Qt::WA_DontShowOnScreen);
    // The filter is what keeps the overlay in step; without it the overlay would stay where it was
    // first placed.
    target->installEventFilter(this);
    // The overlay dies with its target, deferred so no event still in progress touches a deleted
    // object.
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    sync();
}

void PXOverhang::setMargins(QMargins margins)
{
    if (margins == m_margins)
        return;
    m_margins = margins;
    sync();
    update();
}

QRectF PXOverhang::targetRect() const
{
    // The target starts at the top-left margin; with margins of 4 on every side a 20×20 target
    // lies at (4, 4, 20, 20).
    return m_target ? QRectF(QPointF(m_margins.left(), m_margins.top()), m_target->size()) : QRectF();
}

void PXOverhang::sync()
{
    if (!m_target)
        return;
    QWidget *parent = m_target->parentWidget();
    // The overlay follows the target into a new parent. Off-screen is set only while it has none.
    if (parent != parentWidget()) {
        setParent(parent);
        setAttribute(Qt::WA_DontShowOnScreen, parent == nullptr);
    }
    if (!parent) {
        hide();
        return;
    }
    // This grows the target's rect, in parent coordinates, by the margins on each side.
    setGeometry(m_target->geometry().marginsAdded(m_margins));
    // Stacking right under the target keeps the drawing behind it but above earlier siblings.
    stackUnder(m_target);
    setVisible(m_target->isVisibleTo(parent));
}

bool PXOverhang::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            sync();
            break;
        default:
            break;
        }
    }
    // Events are only observed and always passed on, so the target still handles them.
    return QWidget::eventFilter(watched, event);
}

void PXOverhang::paintEvent(QPaintEvent *)
{
    if (!m_target || !m_paint)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_paint(p, targetRect());
}
