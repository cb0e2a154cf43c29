// The maker's links as build settings: which values make a link, and what the screens and menus
// offer with and without one.
#include "Pexora/app/PXBundleInfo.h"
#include "Pexora/app/PXCommands.h"
#include "Pexora/app/PXLinks.h"
#include "Pexora/app/PXUpdateRequiredOverlay.h"
#include "Pexora/ui/DesktopOpener.h"
#include "Pexora/ui/PXButton.h"

#include "PXDesktopOpenerTest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

namespace {

// Returns the first visible top-level widget with the alert's object name; qobject_cast gives null
// if that widget is not a QMessageBox.
QMessageBox *notOpenedMessage()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(DesktopOpener::notOpenedAlertName) && widget->isVisible())
            return qobject_cast<QMessageBox *>(widget);
    }
    return nullptr;
}

} // namespace

class tst_PXLinks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Links and patience are process-wide, so each test restores the build's links and the default
    // patience, leaving the next test unaffected.
    void cleanup()
    {
        PXLinks::setValues(PXLinks::fromBundle(PXBundleInfo::main()));
        DesktopOpener::setPatience(DesktopOpener::defaultPatience);
    }

    void plainBuildHasNoLinks()
    {
        // The settings are empty unless a build sets them: no made-up address anywhere.
        const PXLinks::Values links = PXLinks::fromBundle(PXBundleInfo::main());
        // Empty links pass; a link that is set must not point at an example.com host.
        for (const QUrl &url : {links.appStoreURL, links.websiteURL, links.supportMailURL, links.latestDownloadURL})
            QVERIFY2(url.isEmpty() || !url.host().endsWith(QLatin1String("example.com")), qPrintable(url.toString()));
    }

    // One web value feeds the website, share and download keys; website and mail hold the expected
    // results, empty where the input must be refused.
    void fromBundle_data()
    {
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("support");
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("mail");
        // A single plain mailbox becomes a mailto link with a fixed, percent-encoded subject.
        QTest::newRow("set") << "https://vornel.test/apps/pexora" << "help@vornel.test"
                             << "https://vornel.test/apps/pexora"
                             << "mailto:help@vornel.test?subject=Pexora%20Support%20Inquiry";
        QTest::newRow("empty") << "" << "" << "" << "";
        // Plain http is refused for web links, and a support value without @ gives no mail link.
        QTest::newRow("plain http") << "http://vornel.test/apps/pexora" << "help" << "" << "";
        QTest::newRow("no host") << "https:///apps" << "@vornel.test" << "" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "help@vornel.test?cc=all@vornel.test" << "" << "";
        // Schemes other than https are refused, and so is more than one mailbox.
        QTest::newRow("two mailboxes") << "file:///etc/passwd" << "a@vornel.test,b@vornel.test" << "" << "";
        QTest::newRow("header in address") << "" << "help@vornel.test&bcc=x@y.test" << "" << "";
        // Surrounding spaces are trimmed before the checks, so these values pass.
        QTest::newRow("spaces trimmed") << " https://vornel.test/ " << " help@vornel.test " << "https://vornel.test/"
                                        << "mailto:help@vornel.test?subject=Pexora%20Support%20Inquiry";
    }
    void fromBundle()
    {
        QFETCH(QString, web);
        QFETCH(QString, support);
        QFETCH(QString, website);
        QFETCH(QString, mail);
        const PXBundleInfo info(QVariantMap{{PXBundleInfo::websiteURLKey, web},
                                            {PXBundleInfo::shareURLKey, web},
                                            {PXBundleInfo::downloadURLKey, web},
                                            {PXBundleInfo::supportAddressKey, support}});
        const PXLinks::Values links = PXLinks::fromBundle(info);
        // A refused value gives an empty URL, whose encoded form is the empty string.
        QCOMPARE(links.websiteURL.toString(QUrl::FullyEncoded), website);
        // The share and download keys got the same input, so one rule must decide all three links
        // alike.
        QCOMPARE(links.appStoreURL, links.websiteURL);
        QCOMPARE(links.latestDownloadURL, links.websiteURL);
        QCOMPARE(links.supportMailURL.toString(QUrl::FullyEncoded), mail);
    }

    void overlayDownloadButton_data()
    {
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("title");
        QTest::newRow("the maker's site") << "https://vornel.test/content/files/pexora/downloads/Pexora-Latest.zip"
                                          << "Download from vornel.test";
        QTest::newRow("www") << "https://www.vornel.test/Pexora-Latest.zip" << "Download from vornel.test";
        QTest::newRow("none") << "" << "";
    }
    void overlayDownloadButton()
    {
        QFETCH(QString, download);
        QFETCH(QString, title);
        PXLinks::setValues({{}, {}, {}, PXLinks::webLink(download)});
        // The title depends only on the download URL; no URL gives an empty title.
        QCOMPARE(PXUpdateRequiredOverlay::downloadTitle(PXLinks::latestDownloadURL()), title);
        PXUpdateRequiredOverlay overlay;
        overlay.resize(1120, 780);
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        // The download button shows only when there is a title, and the update button shows in
        // every row.
        QCOMPARE(overlay.downloadButton()->isVisible(), !title.isEmpty());
        QCOMPARE(overlay.downloadButton()->text(), title);
        QVERIFY(overlay.updateButton()->isVisible());
        if (!title.isEmpty()) {
            QSignalSpy requested(&overlay, &PXUpdateRequiredOverlay::downloadRequested);
            QTest::mouseClick(overlay.downloadButton(), Qt::LeftButton);
            QCOMPARE(requested.size(), 1);
        }
    }

    void helpItemsFollowTheLinks()
    {
        // Empty values switch off both Help items.
        PXLinks::setValues({});
        {
            // The inner block destroys the first commands before the links change and the second
            // commands is built.
            PXCommands commands({}, {});
            QVERIFY(!commands.websiteAction()->isEnabled());
            QVERIFY(!commands.supportAction()->isEnabled());
        }
        PXLinks::setValues({{}, PXLinks::webLink(QStringLiteral("https://vornel.test/apps/pexora")),
                            PXLinks::supportMail(QStringLiteral("help@vornel.test")), {}});
        PXCommands commands({}, {});
        QVERIFY(commands.websiteAction()->isEnabled());
        QVERIFY(commands.supportAction()->isEnabled());
    }

    // The Help menu's links go to xdg-open, and its exit status decides: a program took the link
    // (0, or still running with a browser in the foreground) and nothing more shows; nothing did
    // (3: no program, 4: it failed) and a short message says so, with the address.
    void helpItemsSayWhenNothingOpens_data()
    {
        QTest::addColumn<bool>("website");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("message");
        const QString web = QStringLiteral("No program on this computer opens web links.\n\n"
                                           "Address: https://vornel.test/apps/pexora");
        const QString mail = QStringLiteral("No program on this computer opens mail links.\n\nAddress: help@vornel.test");
        // keepsRunning makes the fake stay alive instead of exiting, as a browser left in the
        // foreground would.
        const int running = PXFakeXdgOpen::keepsRunning;
        QTest::newRow("website opened") << true << 0 << QString();
        QTest::newRow("website, no program") << true << 3 << web;
        QTest::newRow("website, the program failed") << true << 4 << web;
        QTest::newRow("website, browser in the foreground") << true << running << QString();
        QTest::newRow("support opened") << false << 0 << QString();
        QTest::newRow("support, no program") << false << 3 << mail;
        QTest::newRow("support, the program failed") << false << 4 << mail;
    }
    void helpItemsSayWhenNothingOpens()
    {
        QFETCH(bool, website);
        QFETCH(int, exitStatus);
        QFETCH(QString, message);
        // The fake stands in for xdg-open for as long as it lives and records each link it
        // receives.
        PXFakeXdgOpen xdgOpen(exitStatus);
        QVERIFY(xdgOpen.isReady());
        // Sets the opener's patience for this row; cleanup() restores the default afterwards.
        PXDesktopOpenerTest::setPatienceFor(exitStatus);
        PXLinks::setValues({{}, PXLinks::webLink(QStringLiteral("https://vornel.test/apps/pexora")),
                            PXLinks::supportMail(QStringLiteral("help@vornel.test")), {}});
        // A shown, active window, which the message must take as its parent, as checked below.
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        PXCommands commands({}, {});
        const QUrl link = website ? PXLinks::websiteURL() : PXLinks::supportMailURL();
        QElapsedTimer clock;
        clock.start();
        (website ? commands.websiteAction() : commands.supportAction())->trigger();
        // Waits, timed from the trigger, for the opener to settle the row's exit status.
        QVERIFY(PXDesktopOpenerTest::waitForAnswer(exitStatus, clock));
        // The opener passes exactly one argument, the link in fully encoded form.
        QCOMPARE(xdgOpen.links(), QStringList{link.toString(QUrl::FullyEncoded)});
        QMessageBox *box = notOpenedMessage();
        // A message appears exactly when the row expects text.
        QCOMPARE(box != nullptr, !message.isEmpty());
        if (box) {
            QCOMPARE(box->text(), message);
            // Plain text, so the address is shown exactly as written.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->windowTitle(), QStringLiteral("Pexora"));
            QCOMPARE(box->parentWidget(), &window);
            box->close();
        }
        // Lets a keepsRunning fake exit, then waits up to 20 s until no opener is still running,
        // so none outlives the test.
        xdgOpen.endRunning();
        QTRY_COMPARE_WITH_TIMEOUT(DesktopOpener::runningCount(), 0, 20000);
    }
};

// A full QApplication, since the tests show widgets and message boxes.
QTEST_MAIN(tst_PXLinks)
#include "tst_PXLinks.moc"
