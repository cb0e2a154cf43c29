#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The reduce-motion setting. Continuous animations (radar sweep, live-dot pulse, status-pill
// waves, play-button pulse) show their still forms while it is on. PEXORA_REDUCE_MOTION=1 or 0
// in the environment overrides the stored setting.
class PXMotion : public QObject
{
    Q_OBJECT
public:
    static PXMotion &instance();
    static QString settingsKey();

    bool reduceMotion() const { return m_reduceMotion; }
    // Stores the setting (unless the environment overrides it) and tells every listener.
    void setReduceMotion(bool reduce);
    // Reads the environment and the stored setting again.
    void reload();

Q_SIGNALS:
    void reduceMotionChanged(bool reduce);

private:
    PXMotion();
    static std::optional<bool> environmentOverride();

    bool m_reduceMotion = false;
};
