#pragma once

#include "Pexora/app/PXUpdateFeed.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class PXUpdateUserDriver;
class QNetworkAccessManager;
#include <QNetworkReply>

// The program's own update checker, in place of a software-update framework: it reads the
// update feed, compares the release there with the running version and has its user driver
// offer the download page. It never downloads or runs code. A check the user asks for reports
// every outcome; a scheduled check speaks only when it finds a newer release.
//
// Main thread. Both properties notify on change only.
class PXUpdateChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
public:
    struct Config {
        QUrl feedURL;
        QString currentVersion;
        QString currentBuild;
        std::chrono::milliseconds requestTimeout{15000};
        std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
        // A scheduled check never comes sooner than this after the start.
        std::chrono::milliseconds firstScheduledCheckDelay{std::chrono::minutes(1)};
    };

    // Keys in the user's settings.
    static QString automaticChecksKey() { return QStringLiteral("automaticallyChecksForUpdates"); }
    static QString lastCheckKey() { return QStringLiteral("lastUpdateCheckTime"); }

    PXUpdateChecker(Config config, std::unique_ptr<PXUpdateUserDriver> driver, QObject *parent = nullptr);
    ~PXUpdateChecker() override;

    // Validates the feed address and schedules the automatic checks; false with a reason when
    // the checker cannot work.
    bool start(QString *error = nullptr);
    bool isStarted() const { return m_started; }

    // False before the start and while a check is running.
    bool canCheckForUpdates() const { return m_canCheck; }
    bool automaticallyChecksForUpdates() const { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool automatic);

    // A check the user asked for; does nothing while another check runs.
    void checkForUpdates();
    // A scheduled check, run now (also for tests).
    void checkInBackground();

    const Config &config() const { return m_config; }
    // When the next scheduled check is due; invalid while none is scheduled.
    QDateTime nextScheduledCheck() const { return m_nextScheduled; }

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool automatic);
    // The end of every check, for tests and the log: `found` is the newer release, if any.
    void checkFinished(bool userInitiated, bool succeeded, bool found);

private:
    void runCheck(bool userInitiated);
    void finishCheck(QNetworkReply *reply, bool userInitiated);
    void setCanCheck(bool canCheck);
    void schedule();

    Config m_config;
    std::unique_ptr<PXUpdateUserDriver> m_driver;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_scheduleTimer;
    QDateTime m_nextScheduled;
    bool m_started = false;
    bool m_canCheck = false;
    bool m_automatic = false;
};
