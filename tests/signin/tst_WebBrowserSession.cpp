/*
 * Tests WebBrowserSession against a real InstanceChannel that claims the primary role in a
 * temporary directory, with a shown main window as its anchor. Most tests pass an opener lambda in
 * place of a browser, and desktopAnswers uses a fake desktop opener instead. init builds the
 * directory, window and channel before each test, and cleanup tears them down in reverse order.
 * Every result callback appends to m_results, so the tests check that a session ends exactly once,
 * and that afterwards the wait dialog is gone and the channel expects nothing.
 */
#include "QuorixAccount/InstanceChannel.h"
#include "QuorixUI/BrowserWaitDialog.h"
#include "QuorixUI/WebBrowserSession.h"
#include "PXDesktopOpenerTest.h"
#include "SignInTestSupport.h"

#include "Pexora/ui/DesktopOpener.h"
#include "Pexora/ui/PXButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QUrlQuery>
#include <QWindow>

// The browser sign-in: the link opens in the browser, the callback comes back through a later
// start of the program, and Cancel or the time limit end it as a closed sheet.
class tst_WebBrowserSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void callbackThroughLaterStart();
    void endsWithoutCallback_data();
    void endsWithoutCallback();
    void cannotStart_data();
    void cannotStart();
    void desktopAnswers_data();
    void desktopAnswers();

private:
    using Result = BrowserSession::Result;
    // Builds a session anchored to the test window's native window, using the shared channel, the
    // given opener and a time limit that defaults to ten minutes.
    std::unique_ptr<WebBrowserSession> session(WebBrowserSession::Opener opener,
                                               std::chrono::milliseconds timeout = std::chrono::minutes(10));

    // The channel's socket directory: a fresh temporary directory per test, so a later start in
    // one test never reaches another test's channel.
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<InstanceChannel> m_channel;
    // Every link an opener was asked to open, in order.
    QList<QUrl> m_opened;
    // Every result a session delivered. A session that answers twice leaves two entries here.
    QList<Result> m_results;
};

void tst_WebBrowserSession::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    m_log = std::make_unique<LogCapture>();
    LogCapture::clear();
    m_window = std::make_unique<QMainWindow>();
    m_window->resize(400, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The channel must be primary, or sessions on it could not wait for a link. Claiming it here
    // makes every test start from a channel that holds the socket.
    m_channel = std::make_unique<InstanceChannel>(InstanceChannel::Config{m_runtime->filePath(QStringLiteral("pexora"))});
    QCOMPARE(m_channel->claim(), InstanceChannel::Role::primary);
    m_opened.clear();
    m_results.clear();
}

void tst_WebBrowserSession::cleanup()
{
    // desktopAnswers changes the opener's patience, and without this reset the next test would
    // inherit that value.
    DesktopOpener::setPatience(DesktopOpener::defaultPatience);
    // The channel goes before the directory that holds its socket, and the window goes after the
    // channel.
    m_channel.reset();
    m_window.reset();
    m_log.reset();
    m_runtime.reset();
}

std::unique_ptr<WebBrowserSession> tst_WebBrowserSession::session(WebBrowserSession::Opener opener,
                                                                  std::chrono::milliseconds timeout)
{
    WebBrowserSession::Options options;
    options.channel = m_channel.get();
    options.opener = std::move(opener);
    options.timeout = timeout;
    return std::make_unique<WebBrowserSession>(m_window->windowHandle(), options);
}

void tst_WebBrowserSession::callbackThroughLaterStart()
{
    const QUrl authorize(QStringLiteral("https://appleid.apple.com/auth/authorize?state=s&nonce=h"));
    // The opener reports success before returning, so open() moves straight on to waiting.
    auto browser = session([this](const QUrl &link, std::function<void(bool)> done) {
        m_opened.append(link);
        done(true);
    });
    QSignalSpy waiting(browser.get(), &WebBrowserSession::waiting);
    browser->open(authorize, QStringLiteral("com.vornel.pexora"), [this](Result result) { m_results.append(result); });
    // The opener has already been called and waiting has already been emitted when open() returns.
    QCOMPARE(m_opened, QList<QUrl>{authorize});
    QCOMPARE(waiting.size(), 1);
    QVERIFY(browser->isWaiting());
    QVERIFY(browser->waitDialog());
    QTRY_VERIFY(browser->waitDialog()->isVisible());
    QCOMPARE(browser->waitDialog()->titleText(), QStringLiteral("Continue in your browser"));
    QCOMPARE(browser->waitDialog()->cancelButton()->text(), QStringLiteral("Cancel"));

    const CallbackLink callback;
    ProgramStarts starts(m_runtime->path());
    // Runs the program again with the callback link, using an upper-case scheme. The later start
    // must exit 0 once it has handed the link over.
    const ProgramStarts::Outcome outcome = starts.run({callback.text(QStringLiteral("COM.VORNEL.PEXORA"))});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    // The link crosses the local socket from another process, which is why the wait allows up to
    // ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 10000);
    const auto *link = std::get_if<std::optional<QString>>(&m_results.front());
    QVERIFY(link && *link);
    // The very text the later start was given, upper-case scheme and all.
    QCOMPARE(**link, callback.text(QStringLiteral("COM.VORNEL.PEXORA")));
    // Delivering the link ends the wait on three counts: the session, the channel's expectation
    // and the dialog.
    QVERIFY(!browser->isWaiting());
    QVERIFY(!m_channel->isExpecting());
    QVERIFY(!browser->waitDialog());

    // The session answers once: a second link finds nobody waiting.
    QSignalSpy refused(m_channel.get(), &InstanceChannel::linkRefused);
    // The second start still exits 0; the refusal shows up only as linkRefused on this side.
    QCOMPARE(starts.run({callback.text()}).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 10000);
    QCOMPARE(m_results.size(), 1);
    // An empty result from firstLeak is what passes; otherwise its text becomes the failure
    // message.
    const QString leak = callback.firstLeak(outcome.output);
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void tst_WebBrowserSession::endsWithoutCallback_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("time limit") << QStringLiteral("timeout");
}

void tst_WebBrowserSession::endsWithoutCallback()
{
    QFETCH(QString, how);
    const bool timesOut = how == QLatin1String("timeout");
    // Only the timeout row gets a short limit, 400 ms. The others get ten minutes, so only their
    // button or key can end them.
    const auto limit = timesOut ? std::chrono::milliseconds(400) : std::chrono::minutes(10);
    auto browser = session([](const QUrl &, std::function<void(bool)> done) { done(true); }, limit);
    QElapsedTimer clock;
    clock.start();
    browser->open(QUrl(QStringLiteral("https://appleid.apple.com/auth/authorize")), QStringLiteral("com.vornel.pexora"),
                  [this](Result result) { m_results.append(result); });
    QVERIFY(browser->waitDialog());
    QTRY_VERIFY(browser->waitDialog()->isVisible());
    // The timeout row does nothing here and just lets the limit run out.
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(browser->waitDialog()->cancelButton(), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(browser->waitDialog(), Qt::Key_Escape);

    QTRY_COMPARE_WITH_TIMEOUT(m_results.size(), 1, 10000);
    // No link and no error: the same as the user closing the browser sheet.
    QCOMPARE(m_results.front(), Result(std::optional<QString>{}));
    // At least 350 ms must pass, which leaves 50 ms of timer slack below the 400 ms limit, so an
    // early end would fail.
    if (timesOut)
        QVERIFY(clock.elapsed() >= 350);
    QVERIFY(!browser->isWaiting());
    QVERIFY(!m_channel->isExpecting());
    QVERIFY(!browser->waitDialog());
    // Gives a late second delivery, for example from the timer after a cancel, time to arrive
    // before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(m_results.size(), 1);
    bool logged = false;
    // Any log line in a category starting with "quorix." that mentions a cancel or a missed time
    // limit is enough.
    for (const QString &line : LogCapture::lines())
        logged = logged || (line.startsWith(QLatin1String("quorix.")) &&
                            (line.contains(QLatin1String("cancelled")) || line.contains(QLatin1String("in time"))));
    QVERIFY(logged);
}

void tst_WebBrowserSession::cannotStart_data()
{
    QTest::addColumn<QString>("why");
    // Each row breaks one precondition of open(): no anchor window, an opener that reports
    // failure, or a channel that lost the claim.
    QTest::newRow("no anchor") << QStringLiteral("anchor");
    QTest::newRow("browser does not open") << QStringLiteral("opener");
    QTest::newRow("channel of a later start") << QStringLiteral("channel");
}

void tst_WebBrowserSession::cannotStart()
{
    QFETCH(QString, why);
    WebBrowserSession::Options options;
    // Uses the same path as m_channel. It is claimed only in the channel row, where it must come
    // out secondary because m_channel already holds the socket.
    InstanceChannel later({m_runtime->filePath(QStringLiteral("pexora"))});
    if (why == QLatin1String("channel"))
        QCOMPARE(later.claim(), InstanceChannel::Role::secondary);
    options.channel = why == QLatin1String("channel") ? &later : m_channel.get();
    options.opener = [this, why](const QUrl &link, std::function<void(bool)> done) {
        m_opened.append(link);
        // Reports failure only in the opener row.
        done(why != QLatin1String("opener"));
    };
    // A null window stands for the missing anchor.
    WebBrowserSession browser(why == QLatin1String("anchor") ? nullptr : m_window->windowHandle(), options);
    browser.open(QUrl(QStringLiteral("https://appleid.apple.com/auth/authorize")), QStringLiteral("com.vornel.pexora"),
                 [this](Result result) { m_results.append(result); });
    // Never inside the call.
    QCOMPARE(m_results.size(), 0);
    // The error arrives later from the event loop, so the test waits for it rather than reading it
    // at once.
    QTRY_COMPARE(m_results.size(), 1);
    const auto *error = std::get_if<SignInSessionError>(&m_results.front());
    QVERIFY(error);
    QCOMPARE(error->kind, SignInSessionError::Kind::invalidResponse);
    // The opener is reached only when the anchor and channel are usable. In the anchor and channel
    // rows nothing is opened.
    QCOMPARE(m_opened.size(), why == QLatin1String("opener") ? 1 : 0);
    QVERIFY(!browser.waitDialog());
    // Even the failed attempt must not leave the real channel expecting a link.
    QVERIFY(!m_channel->isExpecting());
}

// The desktop's own opener: xdg-open's exit status decides. Nothing opened the link (3: no program
// for it, 4: it failed): the session ends at once with its error, and no sheet waits for a
// browser that never came. A program took it (0, or still running with a browser in the
// foreground): the sheet is up and the session waits for the callback.
void tst_WebBrowserSession::desktopAnswers_data()
{
    // Each row gives a fake exit status and whether that status counts as the link being opened.
    PXDesktopOpenerTest::addAnswerRows();
}

void tst_WebBrowserSession::desktopAnswers()
{
    QFETCH(int, exitStatus);
    QFETCH(bool, opened);
    // The fake desktop opener records each link it receives and ends with the given status.
    PXFakeXdgOpen xdgOpen(exitStatus);
    QVERIFY(xdgOpen.isReady());
    // Sets how long the desktop opener waits for the status, to fit this row.
    PXDesktopOpenerTest::setPatienceFor(exitStatus);
    // An empty opener makes the session fall back to the desktop's own opener.
    auto browser = session({});
    QSignalSpy waiting(browser.get(), &WebBrowserSession::waiting);
    const QUrl authorize(QStringLiteral("https://appleid.apple.com/auth/authorize?state=s&nonce=h"));
    QElapsedTimer clock;
    clock.start();
    browser->open(authorize, QStringLiteral("com.vornel.pexora"), [this](Result result) { m_results.append(result); });
    QVERIFY(PXDesktopOpenerTest::waitForAnswer(exitStatus, clock));
    // The desktop opener received the link once, fully encoded.
    QCOMPARE(xdgOpen.links(), QStringList{authorize.toString(QUrl::FullyEncoded)});
    if (opened) {
        QCOMPARE(waiting.size(), 1);
        QVERIFY(browser->waitDialog());
        QTRY_VERIFY(browser->waitDialog()->isVisible());
        QVERIFY(browser->isWaiting());
        QVERIFY(m_channel->isExpecting());
        QCOMPARE(m_results.size(), 0);
        // cancel() delivers its empty result before returning, so the count is 1 on the very next
        // line.
        browser->cancel();
        QCOMPARE(m_results.size(), 1);
        QCOMPARE(m_results.front(), Result(std::optional<QString>{}));
    } else {
        QCOMPARE(m_results.size(), 1);
        const auto *error = std::get_if<SignInSessionError>(&m_results.front());
        QVERIFY(error);
        QCOMPARE(error->kind, SignInSessionError::Kind::invalidResponse);
        QCOMPARE(waiting.size(), 0);
        QVERIFY(!browser->isWaiting());
        QVERIFY(!m_channel->isExpecting());
    }
    QVERIFY(!browser->waitDialog());
    // Ends any fake that is still running. The test then waits up to 20 seconds until the opener
    // tracks no process, so none outlives the test.
    xdgOpen.endRunning();
    QTRY_COMPARE_WITH_TIMEOUT(DesktopOpener::runningCount(), 0, 20000);
    QTest::qWait(50);
    // A process ending after the session has answered must not produce a second result.
    QCOMPARE(m_results.size(), 1);
}

QTEST_MAIN(tst_WebBrowserSession)
#include "tst_WebBrowserSession.moc"
