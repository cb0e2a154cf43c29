#pragma once

#include <QObject>

#include <optional>

class PXDesktopMotion;

// The reduce-motion setting. Continuous animations (radar sweep, live-dot pulse, status-pill
// waves, play-button pulse) show their still forms while it is on. It follows the desktop's own
// setting while the program runs (PXDesktopMotion); PEXORA_REDUCE_MOTION=1 or 0 in the
// environment overrides it, and so does setReduceMotion() for this process.
class PXMotion : public QObject
{
    Q_OBJECT
public:
    static PXMotion &instance();

    bool reduceMotion() const { return m_reduceMotion; }
    // Overrides the desktop's setting for this process (not the environment's) and tells every
    // listener.
    void setReduceMotion(bool reduce);
    // Back to the desktop's setting.
    void clearOverride();
    // Reads the environment again.
    void reload();
    PXDesktopMotion &desktop() const { return *m_desktop; }

Q_SIGNALS:
    void reduceMotionChanged(bool reduce);

private:
    PXMotion();
    static std::optional<bool> environmentOverride();

    PXDesktopMotion *m_desktop = nullptr;
    std::optional<bool> m_override;
    bool m_reduceMotion = false;
};
