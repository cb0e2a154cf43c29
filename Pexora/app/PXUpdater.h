#pragma once

#include "Pexora/app/PXUpdateChecker.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The application's side of the update checker: starts it once, mirrors its two properties for
// the menus, keeps the text shown when the start failed, and offers the one action, a check the
// user asked for. Not started, running, or failed: nothing leaves running or failed.
//
// Main thread. Every property notifies on change only.
class PXUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecks READ automaticallyChecks NOTIFY automaticallyChecksChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    // Makes the checker (with its user driver) at the start.
    using CheckerFactory = std::function<std::unique_ptr<PXUpdateChecker>(const PXUpdateChecker::Config &)>;

    static QString startupFailureText()
    {
        return QStringLiteral("The update service could not start. Restart Pexora and try again.");
    }
    static constexpr const char *alertObjectName = "PXUpdaterAlert";

    // The application's updater, configured from the bundle information.
    static PXUpdater &shared();
    // The configuration the bundle information gives: its feed, version and build.
    static PXUpdateChecker::Config bundleConfig();

    explicit PXUpdater(PXUpdateChecker::Config config, CheckerFactory factory = {}, QObject *parent = nullptr);
    ~PXUpdater() override;

    // Once per process. Without a feed address there is nothing to check against: the updater
    // then stays not started.
    void start();
    // Brings the application forward; shows the start failure, or starts a check the user asked
    // for when the checker can check right now; otherwise does nothing.
    void checkForUpdates();
    // The automatic-check toggle: writes `automatic` to the checker only when it runs and holds
    // another value.
    void setAutomaticallyChecks(bool automatic);

    PXUpdateChecker *updater() const { return m_updater.get(); }
    bool automaticallyChecks() const { return m_automaticallyChecks; }
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    const std::optional<QString> &startupError() const { return m_startupError; }
    bool isRunning() const { return m_updater != nullptr; }

Q_SIGNALS:
    void automaticallyChecksChanged(bool automaticallyChecks);
    void canCheckForUpdatesChanged(bool canCheckForUpdates);
    void startupErrorChanged();

private:
    void refreshMirror();

    PXUpdateChecker::Config m_config;
    CheckerFactory m_factory;
    std::unique_ptr<PXUpdateChecker> m_updater;
    QList<QMetaObject::Connection> m_observations;
    bool m_automaticallyChecks = false;
    bool m_canCheckForUpdates = false;
    std::optional<QString> m_startupError;
};
