/*
 * Wraps one update checker for the application. start() builds it once from a configuration,
 * through the injected factory or as the standard checker with its alert-based driver, and keeps a
 * failure text when it cannot start. Two bools mirror the checker's automatic-check and can-check
 * properties: refreshMirror() copies them and signals only on a change, and the checker's own
 * change notifications queue that refresh for a later turn of the event loop. checkForUpdates()
 * raises a window, then either shows the kept failure in an alert or hands the request to the
 * checker.
 */
#include "Pexora/app/PXUpdater.h"

#include "Pexora/app/PXAppLog.h"
#include "Pexora/app/PXBundleInfo.h"
#include "Pexora/app/PXStandardUpdateUserDriver.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

// Linux has no application to bring forward as a whole; the nearest is to raise one of its
// windows when none of them is active.
void activateApplication()
{
    // A window of the application already has the focus, so nothing is raised.
    if (QApplication::activeWindow())
        return;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Only a visible top-level window whose object name begins with "main" qualifies. The
        // first one in topLevelWidgets() order is raised and activated; if none matches, nothing
        // happens.
        if (widget->isVisible() && widget->isWindow() && widget->objectName().startsWith(QLatin1String("main"))) {
            widget->raise();
            widget->activateWindow();
            return;
        }
    }
}

} // namespace

PXUpdater &PXUpdater::shared()
{
    // Owned by the application object, so it goes before the event loop's machinery does.
    static QPointer<PXUpdater> instance;
    // The QPointer reads null once the parent deletes the updater, and a call after that
    // constructs a new one.
    if (!instance)
        instance = new PXUpdater(bundleConfig(), {}, QCoreApplication::instance());
    return *instance;
}

PXUpdateChecker::Config PXUpdater::bundleConfig()
{
    const PXBundleInfo &bundle = PXBundleInfo::main();
    PXUpdateChecker::Config config;
    // An empty feed string gives an empty QUrl, which start() takes to mean that update checks are
    // off.
    config.feedURL = QUrl(bundle.updateFeed());
    config.currentVersion = bundle.shortVersion();
    config.currentBuild = bundle.version();
    return config;
}

PXUpdater::PXUpdater(PXUpdateChecker::Config config, CheckerFactory factory, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_factory(std::move(factory))
{
}

PXUpdater::~PXUpdater()
{
    // Cuts the observations of the checker here, in the destructor body, ahead of the member
    // destruction that deletes the checker.
    for (const QMetaObject::Connection &c : std::as_const(m_observations))
        disconnect(c);
}

void PXUpdater::start()
{
    // A running checker or a kept failure ends the call here, so a failed start is never retried
    // in this process. Only the not-started state goes on.
    if (m_updater || m_startupError)
        return;
    if (m_config.feedURL.isEmpty()) {
        qCDebug(lcApp) << "no update feed configured: update checks are off";
        return;
    }
    // A factory that returns null counts as a failed start below. In that case `reason` is logged
    // empty.
    std::unique_ptr<PXUpdateChecker> updater =
        m_factory ? m_factory(m_config)
                  : std::make_unique<PXUpdateChecker>(m_config, std::make_unique<PXStandardUpdateUserDriver>());
    QString reason;
    if (!updater || !updater->start(&reason)) {
        qCWarning(lcApp) << "the updater did not start:" << reason;
        m_startupError = startupFailureText();
        Q_EMIT startupErrorChanged();
        return;
    }
    m_updater = std::move(updater);
    // The first copy of the checker's properties. The mirror signals once for each value that
    // differs from the false defaults.
    refreshMirror();
    // The checker's notifications may come at any moment; each only queues a refresh, which
    // runs while this updater still exists.
    QPointer<PXUpdater> self(this);
    // Queueing defers the refresh to a later turn of the event loop, after the checker has
    // finished changing. `self` is checked both when queueing and when the refresh runs.
    auto queueRefresh = [self] {
        if (self)
            QMetaObject::invokeMethod(self.data(), [self] { if (self) self->refreshMirror(); }, Qt::QueuedConnection);
    };
    m_observations.append(connect(m_updater.get(), &PXUpdateChecker::automaticallyChecksForUpdatesChanged, this,
                                  queueRefresh));
    m_observations.append(connect(m_updater.get(), &PXUpdateChecker::canCheckForUpdatesChanged, this, queueRefresh));
}

void PXUpdater::checkForUpdates()
{
    activateApplication();
    // A failed start replaces the check with a plain-text, application-modal alert that deletes
    // itself on close. Its object name lets other code find it.
    if (m_startupError) {
        auto *alert = new QMessageBox;
        alert->setObjectName(QLatin1String(alertObjectName));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowTitle(QStringLiteral("Pexora Updates"));
        alert->setTextFormat(Qt::PlainText);
        alert->setText(QStringLiteral("Pexora Updates"));
        alert->setInformativeText(*m_startupError);
        alert->setStandardButtons(QMessageBox::Ok);
        alert->setWindowModality(Qt::ApplicationModal);
        alert->open();
        return;
    }
    // Asked of the checker itself: the mirror may lag behind by one turn of the event loop.
    if (m_updater && m_updater->canCheckForUpdates())
        m_updater->checkForUpdates();
}

void PXUpdater::setAutomaticallyChecks(bool automatic)
{
    // When no checker is running, or the checker already holds this value, nothing is written and
    // nothing is signalled.
    if (!m_updater || m_updater->automaticallyChecksForUpdates() == automatic)
        return;
    m_updater->setAutomaticallyChecksForUpdates(automatic);
    // Refreshes at once instead of waiting. The queued refresh from the checker's own notification
    // then finds nothing new and signals nothing.
    refreshMirror();
}

void PXUpdater::refreshMirror()
{
    // Without a checker both mirrors read false, so a failed start or a missing feed shows as not
    // automatic and unable to check.
    const bool automatic = m_updater && m_updater->automaticallyChecksForUpdates();
    const bool canCheck = m_updater && m_updater->canCheckForUpdates();
    if (automatic != m_automaticallyChecks) {
        m_automaticallyChecks = automatic;
        Q_EMIT automaticallyChecksChanged(automatic);
    }
    if (canCheck != m_canCheckForUpdates) {
        m_canCheckForUpdates = canCheck;
        Q_EMIT canCheckForUpdatesChanged(canCheck);
    }
}
