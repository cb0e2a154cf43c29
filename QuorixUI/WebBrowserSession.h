#pragma once

#include "QuorixAccount/BrowserSession.h"
#include "QuorixAccount/InstanceChannel.h"
#include "QuorixUI/BrowserWaitDialog.h"

#include <QPointer>
#include <QTimer>

#include <chrono>

class QWidget;

// The web sign-in the desktop way: the authorize link opens in the user's browser, and the
// browser returns by starting the program again with the callback link, which the instance
// channel hands to this session. Meanwhile a small sheet offers Cancel. Cancel, or no callback
// within the time limit, ends the session as a closed browser sheet: no link, no error. The sheet
// comes up once the desktop says it opened the link; when it says nothing did, the session ends
// at once with an error.
class WebBrowserSession : public BrowserSession
{
    Q_OBJECT
public:
    // Opens a link in the browser and answers later, once, whether anything took it.
    using Opener = std::function<void(const QUrl &, std::function<void(bool opened)>)>;

    struct Options {
        // Where the callback link arrives; without one listening, no session can start.
        QPointer<InstanceChannel> channel;
        // None: the desktop's default browser.
        Opener opener;
        std::chrono::milliseconds timeout = std::chrono::minutes(10);
    };

    // The desktop's own opener (DesktopOpener).
    static void openInBrowser(const QUrl &link, std::function<void(bool opened)> done);
    // Makes sessions with these options, for BrowserSession::setDefaultFactory.
    static Factory factory(Options options);

    WebBrowserSession(QWindow *anchor, Options options, QObject *parent = nullptr);
    ~WebBrowserSession() override;

    void open(const QUrl &link, const QString &callbackScheme, std::function<void(Result)> done) override;
    // Ends a waiting session as the user's Cancel does.
    void cancel();

    bool isWaiting() const { return m_waitID != 0; }
    // The sheet shown while waiting; none before and after.
    BrowserWaitDialog *waitDialog() const { return m_dialog; }

Q_SIGNALS:
    // The desktop opened the link in the browser and the sheet is up.
    void waiting();

private:
    void fail(const QString &reason);
    void finish(Result result);
    void showSheet();
    QWidget *anchorWidget() const;

    QPointer<QWindow> m_anchor;
    Options m_options;
    std::function<void(Result)> m_done;
    bool m_opened = false;
    quint64 m_waitID = 0;
    QTimer m_timeout;
    QPointer<BrowserWaitDialog> m_dialog;
};
