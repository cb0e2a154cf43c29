/*
 * Runs update checks against the configured feed and reports them through the user driver. start
 * checks the feed address, creates the network manager and enables checks. schedule keeps one
 * timer armed for the next automatic check, based on the last check time stored in QSettings.
 * runCheck disables checks and sends one GET with a timeout and a size cap. finishCheck records
 * the time, re-enables checks, reschedules, lets the driver speak and emits checkFinished. m_reply
 * tracks the request in flight so that destruction aborts it.
 */
#include "Pexora/app/PXUpdateChecker.h"

#include "Pexora/app/PXAppLog.h"
#include "Pexora/app/PXUpdateUserDriver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

PXUpdateChecker::PXUpdateChecker(Config config, std::unique_ptr<PXUpdateUserDriver> driver, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_driver(std::move(driver))
{
    // Automatic checks stay off until the user's settings say otherwise.
    m_automatic = QSettings().value(automaticChecksKey(), false).toBool();
    m_scheduleTimer.setSingleShot(true);
    connect(&m_scheduleTimer, &QTimer::timeout, this, &PXUpdateChecker::checkInBackground);
}

PXUpdateChecker::~PXUpdateChecker()
{
    if (m_reply)
        m_reply->abort();
}

bool PXUpdateChecker::start(QString *error)
{
    if (m_started)
        return true;
    if (!PXUpdateFeed::isAcceptableFeedURL(m_config.feedURL)) {
        if (error)
            *error = QStringLiteral("the update feed address is not usable");
        return false;
    }
    m_network = new QNetworkAccessManager(this);
    // Redirects may never lead from https to plain http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_started = true;
    setCanCheck(true);
    schedule();
    return true;
}

void PXUpdateChecker::setAutomaticallyChecksForUpdates(bool automatic)
{
    if (automatic == m_automatic)
        return;
    m_automatic = automatic;
    QSettings().setValue(automaticChecksKey(), automatic);
    schedule();
    Q_EMIT automaticallyChecksForUpdatesChanged(automatic);
}

void PXUpdateChecker::checkForUpdates()
{
    // While a check runs m_canCheck is false, so a second request is dropped, not queued.
    if (m_canCheck)
        runCheck(true);
}

void PXUpdateChecker::checkInBackground()
{
    if (m_canCheck)
        runCheck(false);
}

void PXUpdateChecker::setCanCheck(bool canCheck)
{
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

void PXUpdateChecker::schedule()
{
    m_scheduleTimer.stop();
    // The next time is cleared first, so it reads invalid whenever the method returns without
    // arming the timer.
    m_nextScheduled = {};
    if (!m_started || !m_automatic)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime earliest = now.addMSecs(m_config.firstScheduledCheckDelay.count());
    QDateTime due = earliest;
    const QDateTime last = QSettings().value(lastCheckKey()).toDateTime();
    // A last check in the future (a clock set back) counts as none.
    if (last.isValid() && last <= now)
        due = std::max(earliest, last.addMSecs(m_config.checkInterval.count()));
    m_nextScheduled = due;
    // A due time already past gives a zero delay, so the check runs on the next loop turn.
    m_scheduleTimer.start(std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(due))));
}

void PXUpdateChecker::runCheck(bool userInitiated)
{
    setCanCheck(false);
    // Stopping the schedule keeps a background check from starting while this one runs;
    // finishCheck rearms it.
    m_scheduleTimer.stop();
    QNetworkRequest request(m_config.feedURL);
    // Nothing of a check outlives it: no cookies are sent or kept and nothing is cached.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setMaximumRedirectsAllowed(3);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Pexora/%1 (%2)").arg(m_config.currentVersion, m_config.currentBuild));
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;

    // The timer is a child of the reply, so it is deleted with the reply and never fires on a
    // freed one.
    auto *timeout = new QTimer(reply);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    timeout->start(m_config.requestTimeout);
    // A feed is small; a larger answer is no feed, and reading it would only cost memory.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > PXUpdateFeed::maxFeedBytes)
            reply->abort();
    });
    // An abort from the timeout or the size cap also ends in finished, so finishCheck runs for
    // every request.
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] { finishCheck(reply, userInitiated); });
}

void PXUpdateChecker::finishCheck(QNetworkReply *reply, bool userInitiated)
{
    // deleteLater keeps the reply readable for the rest of this method.
    reply->deleteLater();
    m_reply.clear();

    std::optional<PXUpdateFeed::Item> item;
    QString reason;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        reason = reply->errorString();
    } else if (status != 200) {
        reason = QStringLiteral("HTTP status %1").arg(status);
    } else {
        // Reading one byte past the limit lets parse see an oversized body and reject it.
        const QByteArray body = reply->read(PXUpdateFeed::maxFeedBytes + 1);
        item = PXUpdateFeed::parse(body, &reason);
    }

    // A failed check counts too, so that an unreachable feed is not asked again every minute.
    QSettings().setValue(lastCheckKey(), QDateTime::currentDateTimeUtc());
    const bool found = item && PXUpdateFeed::isNewer(*item, m_config.currentVersion, m_config.currentBuild);
    if (!item)
        qCInfo(lcApp) << "update check failed:" << reason;
    else
        qCInfo(lcApp) << "update check: newest release" << item->version << (found ? "is newer" : "is not newer");

    setCanCheck(true);
    schedule();

    if (found)
        m_driver->showUpdateFound(*item, m_config.currentVersion);
    else if (userInitiated && item)
        m_driver->showUpToDate(m_config.currentVersion);
    else if (userInitiated)
        m_driver->showUpdateError();
    Q_EMIT checkFinished(userInitiated, item.has_value(), found);
}
