/*
 * Finds the top-level window that this zero-size, click-through widget sits in, and emits
 * anchorChanged only when that window differs from the last one. refresh walks the parent chain up
 * to the first window and filters each ancestor on the way. A reparent of the reader, caught by
 * event, or of any ancestor, caught by eventFilter, leads to a new walk.
 */
#include "QuorixUI/PresentationAnchorReader.h"

#include <QEvent>

PresentationAnchorReader::PresentationAnchorReader(QWidget *parent) : QWidget(parent)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    refresh();
}

QWindow *PresentationAnchorReader::anchorWindow() const
{
    return m_anchor ? m_anchor->windowHandle() : nullptr;
}

bool PresentationAnchorReader::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        refresh();
    return handled;
}

bool PresentationAnchorReader::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        refresh();
    return QWidget::eventFilter(watched, event);
}

void PresentationAnchorReader::refresh()
{
    // Filters from the last walk are removed first, so an ancestor no longer in the chain stops
    // triggering refreshes; QPointer skips ancestors already destroyed.
    for (const QPointer<QWidget> &ancestor : m_watched) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_watched.clear();
    // Without a parent the reader is in no window (it is not shown on its own).
    QWidget *anchor = nullptr;
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched.emplace_back(ancestor);
        anchor = ancestor->window();
        if (ancestor->isWindow())
            break;
    }
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    Q_EMIT anchorChanged(anchor);
}
