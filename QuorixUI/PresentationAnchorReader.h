#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QWindow;

// An empty widget that reports the top-level window it is shown in: the window that sign-in
// sheets are presented from. It reports each new window when it, or one of its ancestors, moves
// into another window, and none when it leaves its window. It reports nothing while it stays in
// the same one.
class PresentationAnchorReader : public QWidget
{
    Q_OBJECT
public:
    explicit PresentationAnchorReader(QWidget *parent = nullptr);

    // The top-level window the reader is in; none while it has no parent.
    QWidget *anchor() const { return m_anchor; }
    // The platform window of the anchor, for the sign-in sessions; none until it has one.
    QWindow *anchorWindow() const;

    QSize sizeHint() const override { return {0, 0}; }

Q_SIGNALS:
    void anchorChanged(QWidget *anchor);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QPointer<QWidget> m_anchor;
    // The ancestors watched for moves of their own.
    std::vector<QPointer<QWidget>> m_watched;
};
