#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class PXGSettingsKey;

// The desktop's own wish for less motion, from the first source that answers:
// 1. the settings portal (org.freedesktop.portal.Settings, "org.gnome.desktop.interface"
//    "enable-animations" off), asked without waiting: until it answers, or when it never does,
//    the sources below stand;
// 2. GNOME's settings key itself, and KDE's animation speed (AnimationDurationFactor 0 in group
//    [KDE] of kdeglobals), KDE's first in a KDE session.
// Every source is followed while the program runs: the portal's SettingChanged signal, GSettings'
// change notices, and a watch on the kdeglobals files. Main thread.
class PXDesktopMotion : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *portalService = "org.freedesktop.portal.Desktop";
    static constexpr const char *portalPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *portalInterface = "org.freedesktop.portal.Settings";
    static constexpr const char *gnomeSchema = "org.gnome.desktop.interface";
    static constexpr const char *gnomeKey = "enable-animations";

    struct Config {
        // The session bus to find the portal on; none: no portal.
        std::optional<QDBusConnection> bus;
        // How long the portal may take to answer.
        int portalTimeoutMs = 5000;
        // Ask GNOME's settings directly.
        bool gsettings = false;
        // kdeglobals files, the user's first, then the system's.
        QStringList kdeglobals;
        // A KDE session: kdeglobals before GNOME's key.
        bool preferKde = false;
    };

    // This session: the session bus and GNOME's key only where a session bus is there to reach
    // (nothing is started to provide one), the XDG kdeglobals files, and XDG_CURRENT_DESKTOP.
    static Config sessionConfig();

    explicit PXDesktopMotion(Config config, QObject *parent = nullptr);
    ~PXDesktopMotion() override;

    // True: animations off; false: on; none: no source says.
    std::optional<bool> reduceMotion() const;
    // The portal's answer so far (none: not asked, not answered, or it does not know the key).
    std::optional<bool> portalReduceMotion() const { return m_portal; }
    bool isPortalPending() const { return m_portalPending; }

    // "AnimationDurationFactor" of group [KDE]: true for 0, false for any other number, none
    // when absent or not a number.
    static std::optional<bool> kdeReduceMotion(const QByteArray &kdeglobals);

Q_SIGNALS:
    // reduceMotion() may have changed.
    void changed();
    // The portal answered, failed or timed out.
    void portalSettled();

private Q_SLOTS:
    void portalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void askPortal();
    void readKde();
    void rewatchKde();
    void update();
    static std::optional<bool> reduceFromEnable(const QVariant &value);

    Config m_config;
    std::unique_ptr<PXGSettingsKey> m_gsettings;
    QFileSystemWatcher m_kdeWatch;
    std::optional<bool> m_portal;
    std::optional<bool> m_kde;
    bool m_portalPending = false;
    std::optional<bool> m_answer;
};
