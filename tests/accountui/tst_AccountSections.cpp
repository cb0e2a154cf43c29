/*
 * Checks the notice and support sections of the account screen and the fixed texts of
 * AccountPaneText. Each test builds a Fixture and a section over its model in a pane that is never
 * shown, sets model or section state, and reads the widgets back. The support tests also drive the
 * description editor by paste and by typing to check its 4000-unit limit. Notice and support
 * message text is expected to be shown as plain text, so any markup in it appears literally.
 */
#include "AccountUiTestSupport.h"

#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXPlainButton.h"
#include "QuorixUI/AccountPaneText.h"
#include "QuorixUI/NoticeSection.h"
#include "QuorixUI/SupportSection.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using AccountUiTest::Fixture;

class tst_AccountSections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paneTexts_data();
    void paneTexts();
    void noticeSectionFollowsTheNotice();
    void supportFormOrUnavailableLine_data();
    void supportFormOrUnavailableLine();
    void sendButton_data();
    void sendButton();
    void descriptionIsHeldToTheLimit_data();
    void descriptionIsHeldToTheLimit();
    void startingDescriptionStaysUntilEdited();
    void messageLine();
};

// Pins each string word for word. The section tests compare their labels with these functions, so
// this table is where a change of wording shows.
void tst_AccountSections::paneTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("optional") << AccountPaneText::signInOptional() << QStringLiteral("Sign-in is optional.");
    QTest::newRow("again") << AccountPaneText::signInAgain() << QStringLiteral("Sign in again to use account services.");
    QTest::newRow("unavailable") << AccountPaneText::appleSignInUnavailable()
                                 << QStringLiteral("Apple sign-in is not available for this build yet.");
    QTest::newRow("uploads") << AccountPaneText::supportUploadsUnavailable()
                             << QStringLiteral("Support uploads are unavailable. You can still export logs.");
    QTest::newRow("offline, saved") << AccountPaneText::offline(true, QStringLiteral("hint"))
                                    << QStringLiteral("Offline. Your saved account remains on this device.");
    QTest::newRow("offline, hint") << AccountPaneText::offline(false, QStringLiteral("Sign in later."))
                                   << QStringLiteral("Offline. Sign in later.");
    QTest::newRow("offline, empty hint") << AccountPaneText::offline(false, QString()) << QStringLiteral("Offline. ");
    QTest::newRow("deletion") << AccountPaneText::deletionMessage()
                              << QStringLiteral("This removes your account and signs out your devices. Support "
                                                "submissions remain until their retention period ends.");
}

void tst_AccountSections::paneTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// The section is built before any notice, so it must show and hide as the model's notice comes and
// goes. The markup in the text checks that it is shown literally.
void tst_AccountSections::noticeSectionFollowsTheNotice()
{
    Fixture fixture;
    QWidget pane;
    NoticeSection section(fixture.model(), &pane);
    QVERIFY(section.isHidden());
    fixture.model().showNotice(QStringLiteral("Account Deleted"), QStringLiteral("<i>Your</i> account is gone."));
    QVERIFY(!section.isHidden());
    QCOMPARE(section.title(), QStringLiteral("Account Deleted"));
    QCOMPARE(section.textLabel()->text(), QStringLiteral("<i>Your</i> account is gone."));
    QCOMPARE(section.textLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(section.dismissButton()->text(), QStringLiteral("Dismiss Message"));
    section.dismissButton()->click();
    // Dismissing clears the notice in the model itself, not only in the section.
    QCOMPARE(fixture.model().notice(), std::nullopt);
    QVERIFY(section.isHidden());
}

// With no status yet the form shows, so the form is hidden only when a check-in answers
// diagnosticsEnabled false.
void tst_AccountSections::supportFormOrUnavailableLine_data()
{
    QTest::addColumn<int>("diagnostics"); // -1: no status yet
    QTest::addColumn<bool>("form");
    QTest::newRow("status missing") << -1 << true;
    QTest::newRow("uploads on") << 1 << true;
    QTest::newRow("uploads off") << 0 << false;
}

void tst_AccountSections::supportFormOrUnavailableLine()
{
    QFETCH(int, diagnostics);
    QFETCH(bool, form);
    Fixture fixture;
    // For -1 no check-in is made, so the model has no status when the section is built.
    if (diagnostics >= 0)
        QVERIFY(fixture.answerCheckIn(diagnostics == 1 ? R"({"session":"none","diagnosticsEnabled":true})"
                                                       : R"({"session":"none","diagnosticsEnabled":false})"));
    QWidget pane;
    SupportSection section(fixture.model(), &pane);
    QCOMPARE(section.title(), QStringLiteral("Support"));
    QCOMPARE(section.form()->isVisibleTo(&pane), form);
    QCOMPARE(section.unavailableLabel()->isVisibleTo(&pane), !form);
    // The unavailable line holds its text even while hidden.
    QCOMPARE(section.unavailableLabel()->text(), AccountPaneText::supportUploadsUnavailable());
    QCOMPARE(section.descriptionEdit()->placeholderText(), QStringLiteral("What happened?"));
    QCOMPARE(section.emailEdit()->placeholderText(), QStringLiteral("Reply email (optional)"));
    // The device identifier of the fixture is longer than 8 characters: only its start is shown.
    QCOMPARE(section.deviceLabel()->text(), QStringLiteral("Device: device-i"));
    QVERIFY(section.deviceLabel()->isVisibleTo(&pane));
}

// Send is enabled only while online, with a description that is not just white space, and with the
// section neither sending nor blocked. While sending, the title becomes "Sending…".
void tst_AccountSections::sendButton_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("sending");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("title");
    const QString send = QStringLiteral("Send to Support");
    QTest::newRow("ready") << QStringLiteral("It stopped.") << true << false << false << true << send;
    QTest::newRow("white space only") << QStringLiteral("  \n\t ") << true << false << false << false << send;
    QTest::newRow("offline") << QStringLiteral("It stopped.") << false << false << false << false << send;
    QTest::newRow("sending") << QStringLiteral("It stopped.") << true << true << false << false
                             << QStringLiteral("Sending…");
    QTest::newRow("blocked") << QStringLiteral("It stopped.") << true << false << true << false << send;
}

void tst_AccountSections::sendButton()
{
    QFETCH(QString, description);
    QFETCH(bool, online);
    QFETCH(bool, sending);
    QFETCH(bool, blocked);
    QFETCH(bool, enabled);
    QFETCH(QString, title);
    Fixture fixture;
    fixture.online(online);
    QWidget pane;
    SupportSection section(fixture.model(), &pane);
    QSignalSpy sends(&section, &SupportSection::sendRequested);
    section.descriptionEdit()->setPlainText(description);
    section.setSending(sending);
    section.setBlocked(blocked);
    QCOMPARE(section.sendButton()->isEnabled(), enabled);
    QCOMPARE(section.sendButton()->text(), title);
    // The button is clicked in every row, so a disabled button is shown to emit nothing: only the
    // ready row counts one send.
    section.sendButton()->click();
    QCOMPARE(sends.size(), enabled ? 1 : 0);
}

// The limit counts UTF-16 units: 5000 'a' keep 4000, and 2500 emoji of two units each (5000 units)
// keep 4000 units. That is 2000 whole emoji, since left(4000) counts units too.
void tst_AccountSections::descriptionIsHeldToTheLimit_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain text") << QString(5000, QLatin1Char('a')) << QString(4000, QLatin1Char('a'));
    QString wide;
    for (int i = 0; i < 2500; ++i)
        wide += QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("two units each") << wide << wide.left(4000);
    QTest::newRow("within") << QStringLiteral("short") << QStringLiteral("short");
}

void tst_AccountSections::descriptionIsHeldToTheLimit()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    Fixture fixture;
    QWidget pane;
    SupportSection section(fixture.model(), &pane);
    QSignalSpy changes(&section, &SupportSection::descriptionChanged);
    QApplication::clipboard()->setText(pasted);
    section.descriptionEdit()->paste();
    QCOMPARE(section.description(), kept);
    // The last descriptionChanged must carry the cut text, not the pasted text.
    QCOMPARE(changes.constLast().at(0).toString(), kept);
}

// setDescription is not held to the limit, so 4100 'b' stay as given. The first edit applies the
// limit: typing "c" at the end leaves 4000 'b', dropping the other 100 and the "c".
void tst_AccountSections::startingDescriptionStaysUntilEdited()
{
    Fixture fixture;
    QWidget pane;
    SupportSection section(fixture.model(), &pane);
    const QString long_(4100, QLatin1Char('b'));
    section.setDescription(long_);
    QCOMPARE(section.description(), long_);
    section.descriptionEdit()->moveCursor(QTextCursor::End);
    section.descriptionEdit()->insertPlainText(QStringLiteral("c"));
    QCOMPARE(section.description(), QString(4000, QLatin1Char('b')));
}

// The message line is separate from the explanation: setting the explanation leaves it hidden, and
// std::nullopt hides it again whatever text it held.
void tst_AccountSections::messageLine()
{
    Fixture fixture;
    QWidget pane;
    SupportSection section(fixture.model(), &pane);
    section.setExplanation(QStringLiteral("The last hour of logs goes with it."));
    QCOMPARE(section.explanation(), QStringLiteral("The last hour of logs goes with it."));
    QVERIFY(!section.messageLabel()->isVisibleTo(&pane));
    section.setMessage(QString());
    QVERIFY(section.messageLabel()->isVisibleTo(&pane)); // an empty message is still a line
    section.setMessage(QStringLiteral("Sent. Reference <b>R-1</b>."));
    QCOMPARE(section.messageLabel()->text(), QStringLiteral("Sent. Reference <b>R-1</b>."));
    QCOMPARE(section.messageLabel()->textFormat(), Qt::PlainText);
    section.setMessage(std::nullopt);
    QVERIFY(!section.messageLabel()->isVisibleTo(&pane));
}

QTEST_MAIN(tst_AccountSections)
#include "tst_AccountSections.moc"
