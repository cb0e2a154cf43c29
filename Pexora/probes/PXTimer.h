#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

// A repeating timer whose arming, restarts, stops and expiries all happen on one serial control
// thread; each expiry delivers the handler to the owner's context object with a queued call.
// Releasing the last reference stops it at once: no expiry follows.
class PXTimer
{
public:
    PXTimer(const QString &identifier, double timeInterval, bool repeats, QObject *callbackOn,
            std::function<void()> eventHandler);
    ~PXTimer();

    PXTimer(const PXTimer &) = delete;
    PXTimer &operator=(const PXTimer &) = delete;

    void setTimeInterval(double seconds);
    void stop();

    QString identifier() const { return m_identifier; }
    double timeInterval() const;

private:
    class Control;

    const QString m_identifier;
    const bool m_repeats;
    Control *m_control; // lives on the control thread, deleted there
};
