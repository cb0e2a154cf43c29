#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class PXAccountModelInterface;

// The bounded start-up wait for the account model's service status: it ends as soon as the
// status is present and final, or when no status can come (no service), or once the timeout has
// passed (looking every 0.1 seconds on a monotonic clock), or when the model goes away.
// Destroying the wait cancels it silently.
class PXServiceStatusWait : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{100};

    PXServiceStatusWait(PXAccountModelInterface &model, std::chrono::milliseconds timeout, QObject *parent = nullptr);

    // Looks at once; `finished` follows, never inside this call.
    void start();
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    // Once.
    void finished();

private:
    void look();

    QPointer<PXAccountModelInterface> m_model;
    std::chrono::milliseconds m_timeout;
    QElapsedTimer m_clock;
    QTimer m_poll;
    bool m_finished = false;
};
