// Handing links to the desktop: what xdg-open's exit status means, an xdg-open that keeps running,
// Qt's opener where there is no xdg-open, and the window the message that nothing opened a link
// shows over. The desktop's xdg-open is a script of the test's.
#include "Pexora/ui/DesktopOpener.h"

#include "PXDesktopOpenerTest.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int kWait = 20000;

// Before the handler goes: Qt's opener must not be left holding it.
void unsetHttpsHandler()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// Takes what Qt's opener is given for https, in place of the platform.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> caught;
public Q_SLOTS:
    void take(const QUrl &url) { caught.append(url); }
};

// A handler that cannot take the link: its slot has no room for one, so Qt's opener fails to
// hand it over and answers that nothing opened it.
class UrlRefuser : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
public Q_SLOTS:
    void take() { ++calls; }
};

} // namespace

class tst_DesktopOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        DesktopOpener::setPatience(DesktopOpener::defaultPatience);
    }

    // Exit 0: a program took the link. 3 (no program for it) and 4 (it failed): nothing opened;
    // that answer comes from the exit, well before the patience ends. Still running after the
    // patience: waiting on a browser in the foreground, so opened, and left to run.
    void answersFromXdgOpen_data()
    {
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<bool>("opened");
        QTest::newRow("exit 0") << 0 << true;
        QTest::newRow("exit 3: no program") << 3 << false;
        QTest::newRow("exit 4: it failed") << 4 << false;
        QTest::newRow("exit 1") << 1 << false;
        QTest::newRow("keeps running") << int(PXFakeXdgOpen::keepsRunning) << true;
    }
    void answersFromXdgOpen()
    {
        QFETCH(int, exitStatus);
        QFETCH(bool, opened);
        PXFakeXdgOpen xdgOpen(exitStatus);
        QVERIFY(xdgOpen.isReady());
        const bool running = exitStatus == PXFakeXdgOpen::keepsRunning;
        PXDesktopOpenerTest::setPatienceFor(exitStatus);
        UrlCatcher qtOpener;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &qtOpener, "take");
        const auto unset = qScopeGuard(unsetHttpsHandler);
        // Whatever the link holds reaches xdg-open as one argument, never through a shell.
        const QUrl link(QStringLiteral("https://vornel.test/a b?x='1';$(touch /tmp/px)&y=\"2\"|z"));
        QList<bool> answers;
        QElapsedTimer clock;
        clock.start();
        DesktopOpener::open(link, this, [&answers](bool answer) { answers.append(answer); });
        QCOMPARE(answers.size(), 0); // never inside the call
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kWait);
        QCOMPARE(answers.front(), opened);
        QCOMPARE(xdgOpen.links(), QStringList{link.toString(QUrl::FullyEncoded)});
        QVERIFY(qtOpener.caught.isEmpty());
        if (running) {
            QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
            // Not ended by the answer: it still waits on its browser.
            QTest::qWait(200);
            QCOMPARE(DesktopOpener::runningCount(), 1);
            xdgOpen.endRunning();
        }
        QTRY_COMPARE_WITH_TIMEOUT(DesktopOpener::runningCount(), 0, kWait);
        // Its end, whenever it comes, answers nothing more.
        QTest::qWait(100);
        QCOMPARE(answers.size(), 1);
    }

    // An xdg-open that outlives the one who asked is not ended by that, and its answer goes
    // nowhere.
    void askerGoneFirst()
    {
        PXFakeXdgOpen xdgOpen(PXFakeXdgOpen::keepsRunning);
        QVERIFY(xdgOpen.isReady());
        DesktopOpener::setPatience(300ms);
        int answers = 0;
        {
            QObject asker;
            DesktopOpener::open(QUrl(QStringLiteral("https://vornel.test/")), &asker, [&answers](bool) { ++answers; });
            QTRY_COMPARE_WITH_TIMEOUT(xdgOpen.links().size(), 1, kWait);
        }
        QTest::qWait(600);
        QCOMPARE(answers, 0);
        QCOMPARE(DesktopOpener::runningCount(), 1);
        xdgOpen.endRunning();
        QTRY_COMPARE_WITH_TIMEOUT(DesktopOpener::runningCount(), 0, kWait);
    }

    // Without xdg-open on the PATH, Qt's opener has the link and its answer stands, either way.
    void noXdgOpenUsesQtsOpener_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<bool>("opened");
        QTest::newRow("Qt's opener takes it") << "takes" << true;
        QTest::newRow("Qt's opener cannot hand it over") << "cannot take" << false;
        QTest::newRow("nothing opens links") << "" << false;
    }
    void noXdgOpenUsesQtsOpener()
    {
        QFETCH(QString, handler);
        QFETCH(bool, opened);
        PXFakeXdgOpen nothing(PXFakeXdgOpen::none);
        QVERIFY(nothing.isReady());
        UrlCatcher catcher;
        UrlRefuser refuser;
        if (handler == QLatin1String("takes"))
            QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "take");
        else if (handler == QLatin1String("cannot take"))
            QDesktopServices::setUrlHandler(QStringLiteral("https"), &refuser, "take");
        const auto unset = qScopeGuard(unsetHttpsHandler);
        const QUrl link(QStringLiteral("https://vornel.test/apps"));
        std::optional<bool> answer;
        DesktopOpener::open(link, this, [&answer](bool answered) { answer = answered; });
        QVERIFY(!answer);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kWait);
        QCOMPARE(*answer, opened);
        QCOMPARE(catcher.caught, opened ? QList<QUrl>{link} : QList<QUrl>{});
        QCOMPARE(refuser.calls, 0);
        QCOMPARE(DesktopOpener::runningCount(), 0);
    }

    // A relative link would reach xdg-open as a file or an option; nothing is started for it.
    void relativeLinkOpensNothing()
    {
        PXFakeXdgOpen xdgOpen(0);
        QVERIFY(xdgOpen.isReady());
        std::optional<bool> answer;
        DesktopOpener::open(QUrl(QStringLiteral("--help")), this, [&answer](bool opened) { answer = opened; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kWait);
        QVERIFY(!*answer);
        QTest::qWait(200);
        QCOMPARE(xdgOpen.links(), QStringList{});
    }

    // The message shows over the window it is given, not over whichever is active; given none,
    // over the window active at the press.
    void notOpenedShowsOverItsWindow_data()
    {
        QTest::addColumn<bool>("given");
        QTest::newRow("window given, another active") << true;
        QTest::newRow("none given: the active one") << false;
    }
    void notOpenedShowsOverItsWindow()
    {
        QFETCH(bool, given);
        PXFakeXdgOpen xdgOpen(3);
        QVERIFY(xdgOpen.isReady());
        PXDesktopOpenerTest::setPatienceFor(3);
        QWidget pressed;
        pressed.setObjectName(QStringLiteral("pressed"));
        pressed.resize(400, 300);
        pressed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pressed));
        QWidget active;
        QVERIFY(PXDesktopOpenerTest::showActive(active));
        QCOMPARE(QApplication::activeWindow(), &active);
        const QUrl link(QStringLiteral("https://vornel.test/apps"));
        DesktopOpener::openOrSay(link, given ? &pressed : nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(PXDesktopOpenerTest::notOpenedMessage(), kWait);
        QMessageBox *box = PXDesktopOpenerTest::notOpenedMessage();
        QCOMPARE(box->parentWidget(), given ? &pressed : &active);
        QCOMPARE(box->text(), DesktopOpener::notOpenedText(link) + QStringLiteral("\n\nAddress: ") + link.toString());
        QCOMPARE(xdgOpen.links(), QStringList{link.toString(QUrl::FullyEncoded)});
        box->close();
    }

    void notOpenedText_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("text");
        QTest::newRow("web") << "https://vornel.test/" << "No program on this computer opens web links.";
        QTest::newRow("mail") << "mailto:help@vornel.test" << "No program on this computer opens mail links.";
        QTest::newRow("mail, upper case") << "MAILTO:help@vornel.test" << "No program on this computer opens mail links.";
    }
    void notOpenedText()
    {
        QFETCH(QString, link);
        QFETCH(QString, text);
        QCOMPARE(DesktopOpener::notOpenedText(QUrl(link)), text);
    }
};

QTEST_MAIN(tst_DesktopOpener)
#include "tst_DesktopOpener.moc"
