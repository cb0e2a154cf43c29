#pragma once

#include "Pexora/detail/OpenPort.h"

#include <QLocale>
#include <QWidget>

class PXFittedText;
class PXProgressBar;
class QVBoxLayout;

// The open ports of the device: while a scan runs, its progress above the ports found so far;
// afterwards the ports, or a row saying that none were found.
class OpenPortsListView : public QWidget
{
    Q_OBJECT

public:
    explicit OpenPortsListView(QWidget *parent = nullptr);

    void setState(const OpenPortList &ports, bool isLoading, double progress);

    // The progress as a whole percentage in `locale`: "42%".
    static QString percentText(double progress, const QLocale &locale);

    bool isShowingProgress() const;
    QString progressText() const;

private:
    void rebuildRows();

    QVBoxLayout *m_column = nullptr;
    QWidget *m_progressBlock = nullptr;
    PXFittedText *m_percent = nullptr;
    PXProgressBar *m_bar = nullptr;
    QWidget *m_progressDivider = nullptr;
    QWidget *m_emptyRow = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QWidget *m_tail = nullptr;

    OpenPortList m_ports;
    bool m_isLoading = true;
    double m_progress = -1;
    bool m_built = false;
};
