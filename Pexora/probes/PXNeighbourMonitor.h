#pragma once

#include "Pexora/probes/PXNeighbourTable.h"

#include <QObject>
#include <QStringList>

class QSocketNotifier;

// Follows the kernel's changes to its IPv4 neighbour table (the rtnetlink neighbour group) on the
// thread that opened it, so a neighbour can be known the moment its entry resolves rather than at
// the next read of the whole table. Each batch of notifications that is waiting when the socket
// turns readable is reported as one change.
class PXNeighbourMonitor : public QObject
{
    Q_OBJECT

public:
    explicit PXNeighbourMonitor(QObject *parent = nullptr);
    ~PXNeighbourMonitor() override;

    // Joins the neighbour group; false (and nothing reported) when the kernel refuses.
    bool open();
    void close();
    bool isOpen() const { return m_fd >= 0; }

Q_SIGNALS:
    // Entries that resolved or changed, and addresses that are no longer resolved, in the
    // kernel's order within the batch.
    void changed(const QList<PXNeighbourTable::Entry> &resolved, const QStringList &gone);
    // The kernel dropped notifications (its queue for us overflowed): only a full read of the
    // table tells what is there now.
    void overrun();

private:
    void drain();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
