/*
 * Runs one web sign-in per object. open() registers a wait for the callback scheme on the instance
 * channel and starts the timeout before asking the opener to open the link. Every ending meets in
 * finish(): a callback, a timeout or Cancel (an empty result), or fail() (an error delivered on a
 * later event-loop turn). finish() stops the timer, withdraws any wait, closes the sheet and calls
 * done at most once. m_waitID is non-zero exactly while waiting. The opener's answer compares its
 * captured copy against it to tell whether the session still waits.
 */
#include "QuorixUI/WebBrowserSession.h"

#include "QuorixAccount/InstanceChannel.h"
#include "QuorixUI/BrowserWaitDialog.h"
#include "QuorixUI/QuorixUILog.h"

#include "Pexora/ui/DesktopOpener.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

void WebBrowserSession::openInBrowser(const QUrl &link, std::function<void(bool opened)> done)
{
    DesktopOpener::open(link, nullptr, std::move(done));
}

BrowserSession::Factory WebBrowserSession::factory(Options options)
{
    // Each call makes a fresh session holding its own copy of the options.
    return [options](QWindow *anchor) { return std::make_unique<WebBrowserSession>(anchor, options); };
}

WebBrowserSession::WebBrowserSession(QWindow *anchor, Options options, QObject *parent)
    : BrowserSession(parent), m_anchor(anchor), m_options(std::move(options))
{
    if (!m_options.opener)
        m_options.opener = &WebBrowserSession::openInBrowser;
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        qCInfo(lcQuorixUi) << "No sign-in callback arrived in time; the browser sign-in ends";
        finish(std::optional<QString>{});
    });
}

// A wait still pending holds a handler that captures this, so it is withdrawn here. done is not
// called.
WebBrowserSession::~WebBrowserSession()
{
    if (m_waitID && m_options.channel)
        m_options.channel->withdraw(m_waitID);
    delete m_dialog;
}

// A second call returns without ever calling its done. Every refusal after this point goes through
// fail(), so done never runs inside open().
void WebBrowserSession::open(const QUrl &link, const QString &callbackScheme, std::function<void(Result)> done)
{
    if (m_opened)
        return; // one object serves one call
    m_opened = true;
    m_done = std::move(done);
    if (!m_anchor)
        return fail(QStringLiteral("no anchor window"));
    if (!m_options.channel || m_options.channel->role() != InstanceChannel::Role::primary)
        return fail(QStringLiteral("no channel for the callback"));
    if (callbackScheme.isEmpty())
        return fail(QStringLiteral("no callback scheme"));

    // Waiting before the browser opens, so that even an instant return finds the session.
    m_waitID = m_options.channel->expect(callbackScheme, [this](const QString &callback) {
        m_waitID = 0;
        finish(std::optional<QString>(callback));
    });
    m_timeout.start(m_options.timeout);
    // The wait ID is captured by value, so an answer that arrives after a timeout, Cancel or
    // callback finds a different m_waitID and is ignored.
    m_options.opener(link, [guard = QPointer<WebBrowserSession>(this), waitID = m_waitID](bool opened) {
        // Cancelled, timed out or answered meanwhile: nothing waits for this any more.
        if (!guard || guard->m_waitID != waitID)
            return;
        if (opened)
            return guard->showSheet();
        qCInfo(lcQuorixUi) << "Nothing on this computer opened the sign-in link; the browser sign-in ends";
        if (guard->m_options.channel)
            guard->m_options.channel->withdraw(waitID);
        guard->m_waitID = 0;
        guard->m_timeout.stop();
        guard->fail(QStringLiteral("the browser could not be opened"));
    });
}

// Only once the desktop says it opened the link, so that a link nothing opens never flashes it.
void WebBrowserSession::showSheet()
{
    // With no widget behind the anchor, the sheet is top-level: winId() creates its native window
    // so that windowHandle() exists to take the anchor as transient parent.
    m_dialog = new BrowserWaitDialog(anchorWidget());
    if (!m_dialog->parentWidget()) {
        m_dialog->winId();
        m_dialog->windowHandle()->setTransientParent(m_anchor);
    }
    connect(m_dialog, &QDialog::rejected, this, &WebBrowserSession::cancel);
    m_dialog->open();
    Q_EMIT waiting();
}

// After finish() m_waitID is 0, so a late Cancel does nothing.
void WebBrowserSession::cancel()
{
    if (!m_waitID)
        return;
    qCInfo(lcQuorixUi) << "The browser sign-in was cancelled";
    finish(std::optional<QString>{});
}

void WebBrowserSession::fail(const QString &reason)
{
    // The answer never comes inside open().
    QTimer::singleShot(0, this, [this, reason] {
        finish(SignInSessionError{SignInSessionError::Kind::invalidResponse, reason});
    });
}

// std::exchange clears m_done before the call, so even a finish() reached from inside done finds
// nothing to call.
void WebBrowserSession::finish(Result result)
{
    m_timeout.stop();
    if (m_waitID && m_options.channel)
        m_options.channel->withdraw(m_waitID);
    m_waitID = 0;
    if (m_dialog) {
        // Closing the sheet here must not come back as a Cancel.
        disconnect(m_dialog, nullptr, this, nullptr);
        m_dialog->close();
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    if (std::function<void(Result)> done = std::exchange(m_done, nullptr))
        done(std::move(result));
}

// Null when no top-level widget has the anchor as its window.
QWidget *WebBrowserSession::anchorWidget() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        if (widget->windowHandle() == m_anchor)
            return widget;
    }
    return nullptr;
}
