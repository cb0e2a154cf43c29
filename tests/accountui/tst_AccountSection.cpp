/*
 * Checks what the account section shows and which of its buttons work for each saved-account case,
 * connectivity state, check-in answer and channel. Each test builds its own Fixture, puts the
 * model in the wanted state and builds an AccountSection over that model inside a parent pane.
 * Some tests change the model afterwards to see the section follow. Visibility is read with
 * isVisibleTo(&pane), which answers even for a pane that is never shown. Deletion is followed
 * through AccountDeletionConfirmation to the request on the fixture's held transport.
 */
#include "AccountUiTestSupport.h"

#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "QuorixUI/AccountDeletionConfirmation.h"
#include "QuorixUI/AccountPaneText.h"
#include "QuorixUI/AccountSection.h"
#include "QuorixUI/SignInWithAppleButton.h"
#include "QuorixUI/SignInWithAppleControl.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using AccountUiTest::Fixture;

class tst_AccountSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_data();
    void rows();
    void offlineLine_data();
    void offlineLine();
    void notConfigured_data();
    void notConfigured();
    void noService_data();
    void noService();
    void systemButtonFollowsTheScheme();
    void signOutForgetsTheAccount();
    void deleteAsksFirst();
};

namespace {

// The data tables carry these as int, and the tests cast back with Account(account).
enum class Account { none, expired, signedIn };

// An expired account is saved with an empty token and a signed-in one with "t-1"; none saves
// nothing, so the fixture stays signed out.
void give(Fixture &fixture, Account account, const QString &name = QStringLiteral("Ann"),
          const QString &email = QStringLiteral("a@example.com"))
{
    if (account == Account::expired)
        fixture.signIn(name, email, QString());
    else if (account == Account::signedIn)
        fixture.signIn(name, email, QStringLiteral("t-1"));
}

} // namespace

// The columns after the name give, in order, whether the name, the sign-in-again line, the sign-in
// control, Sign Out and Delete show. An expired account keeps its name and Sign Out but offers
// sign-in again and no deletion. An empty name hides the name row even when signed in.
void tst_AccountSection::rows_data()
{
    QTest::addColumn<int>("account");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("nameShown");
    QTest::addColumn<bool>("againShown");
    QTest::addColumn<bool>("controlShown");
    QTest::addColumn<bool>("signOutShown");
    QTest::addColumn<bool>("deleteShown");
    QTest::newRow("signed out") << int(Account::none) << QStringLiteral("Ann") << false << false << true << false << false;
    QTest::newRow("expired") << int(Account::expired) << QStringLiteral("Ann") << true << true << true << true << false;
    QTest::newRow("signed in") << int(Account::signedIn) << QStringLiteral("Ann") << true << false << false << true << true;
    QTest::newRow("signed in, empty name") << int(Account::signedIn) << QString() << false << false << false << true << true;
}

void tst_AccountSection::rows()
{
    QFETCH(int, account);
    QFETCH(QString, name);
    QFETCH(bool, nameShown);
    QFETCH(bool, againShown);
    QFETCH(bool, controlShown);
    QFETCH(bool, signOutShown);
    QFETCH(bool, deleteShown);
    Fixture fixture;
    fixture.online(true);
    give(fixture, Account(account), name);
    QWidget pane;
    AccountSection section(fixture.model(), nullptr, QStringLiteral("hint"), &pane);
    QCOMPARE(section.title(), QStringLiteral("Account"));
    QVERIFY(section.optionalLabel()->isVisibleTo(&pane));
    QCOMPARE(section.optionalLabel()->text(), AccountPaneText::signInOptional());
    QCOMPARE(section.nameLabel()->isVisibleTo(&pane), nameShown);
    QCOMPARE(section.signInAgainLabel()->isVisibleTo(&pane), againShown);
    QCOMPARE(section.signInControl()->isVisibleTo(&pane), controlShown);
    QCOMPARE(section.signOutButton()->isVisibleTo(&pane), signOutShown);
    QCOMPARE(section.deleteButton()->isVisibleTo(&pane), deleteShown);
    QVERIFY(!section.offlineLabel()->isVisibleTo(&pane));
    QVERIFY(!section.unavailableLabel()->isVisibleTo(&pane));
    QVERIFY(!section.workingRow()->isVisibleTo(&pane));
    // In every row of the table, any activity in progress shows the working row and turns off Sign
    // Out and Delete. The activity is set directly instead of starting a real sign-in.
    fixture.model().setActivity(AccountModel::Activity::signingIn);
    QVERIFY(section.workingRow()->isVisibleTo(&pane));
    QVERIFY(!section.signOutButton()->isEnabled());
    QVERIFY(!section.deleteButton()->isEnabled());
}

// The line is "Offline. " followed by the saved-account sentence when there is an account, and the
// hint is then ignored. Otherwise it is followed by the hint, so an empty hint leaves "Offline. "
// with its trailing space.
void tst_AccountSection::offlineLine_data()
{
    QTest::addColumn<int>("account");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("line");
    QTest::newRow("saved account") << int(Account::signedIn) << QStringLiteral("hint")
                                   << QStringLiteral("Offline. Your saved account remains on this device.");
    QTest::newRow("no account") << int(Account::none) << QStringLiteral("Sign in later.")
                                << QStringLiteral("Offline. Sign in later.");
    QTest::newRow("no account, no hint") << int(Account::none) << QString() << QStringLiteral("Offline. ");
}

void tst_AccountSection::offlineLine()
{
    QFETCH(int, account);
    QFETCH(QString, hint);
    QFETCH(QString, line);
    // online is never called here, so this relies on the model counting as offline until the
    // fixture reports otherwise.
    Fixture fixture;
    give(fixture, Account(account));
    QWidget pane;
    AccountSection section(fixture.model(), nullptr, hint, &pane);
    QVERIFY(section.offlineLabel()->isVisibleTo(&pane));
    QCOMPARE(section.offlineLabel()->text(), line);
    // Offline, a saved account keeps Sign Out enabled but Delete turned off; with no account the
    // sign-in button is off.
    if (Account(account) == Account::signedIn) {
        QVERIFY(!section.deleteButton()->isEnabled());
        QVERIFY(section.signOutButton()->isEnabled());
    } else {
        QVERIFY(!section.signInControl()->button()->isEnabled());
    }
}

void tst_AccountSection::notConfigured_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("direct: web button off") << QStringLiteral("direct") << false;
    QTest::newRow("app store: system button stays") << QStringLiteral("app-store") << true;
}

// accountConfigured false marks sign-in as not set up. The direct channel uses the web flow, whose
// button is then turned off; the app-store channel keeps its button enabled.
void tst_AccountSection::notConfigured()
{
    QFETCH(QString, channel);
    QFETCH(bool, enabled);
    Fixture fixture(channel);
    fixture.online(true);
    // answerCheckIn goes online itself and returns false if the request or the applied answer
    // takes over 10 seconds.
    QVERIFY(fixture.answerCheckIn(R"({"session":"none","accountConfigured":false})"));
    QWidget pane;
    AccountSection section(fixture.model(), nullptr, QString(), &pane);
    QVERIFY(section.unavailableLabel()->isVisibleTo(&pane));
    QCOMPARE(section.unavailableLabel()->text(), AccountPaneText::appleSignInUnavailable());
    QCOMPARE(section.signInControl()->usesWebFlow(), channel == QLatin1String("direct"));
    QCOMPARE(section.signInControl()->button()->isEnabled(), enabled);
}

void tst_AccountSection::noService_data()
{
    QTest::addColumn<QString>("channel");
    QTest::newRow("direct") << QStringLiteral("direct");
    QTest::newRow("app store") << QStringLiteral("app-store");
}

// A build without a service is one without accounts: no sign-in of either kind and no deletion;
// signing out still forgets the account on this device.
void tst_AccountSection::noService()
{
    QFETCH(QString, channel);
    // Fixture::noService gives an empty service URL.
    Fixture fixture(channel, nullptr, Fixture::noService());
    fixture.online(true);
    QWidget pane;
    AccountSection section(fixture.model(), nullptr, QString(), &pane);
    QVERIFY(section.unavailableLabel()->isVisibleTo(&pane));
    QCOMPARE(section.unavailableLabel()->text(), AccountPaneText::appleSignInUnavailable());
    QVERIFY(section.signInControl()->isVisibleTo(&pane));
    QVERIFY(!section.signInControl()->button()->isEnabled());

    // The account is saved after the section is built, so the section must follow this change of
    // the model.
    give(fixture, Account::signedIn);
    QVERIFY(section.deleteButton()->isVisibleTo(&pane));
    QVERIFY(!section.deleteButton()->isEnabled());
    QVERIFY(section.signOutButton()->isEnabled());
    section.signOutButton()->click();
    // This is compared at once, not with QTRY as in signOutForgetsTheAccount, so here the account
    // is expected to be gone before click returns.
    QCOMPARE(fixture.model().account(), std::nullopt);
}

// The app-store channel is used since its control offers the system button. A dark palette gives
// the white look and a light one the black look. The look is read again right after the palette
// change, with no wait.
void tst_AccountSection::systemButtonFollowsTheScheme()
{
    Fixture fixture(QStringLiteral("app-store"));
    fixture.online(true);
    QWidget pane;
    pane.setPalette(QPalette(QColor(20, 24, 36)));
    SignInWithAppleControl control(fixture.model(), nullptr, &pane);
    QVERIFY(control.systemButton());
    QCOMPARE(control.systemButton()->look(), SignInWithAppleButton::Look::white);
    QCOMPARE(control.systemButton()->height(), 44);
    QCOMPARE(control.systemButton()->maximumWidth(), 280);
    pane.setPalette(QPalette(QColor(240, 240, 240)));
    QCOMPARE(control.systemButton()->look(), SignInWithAppleButton::Look::black);
}

// The fixture is never put online, so signing out is expected to work offline too. QTRY_COMPARE
// polls until the account is gone, and then the section shows the sign-in control in place of Sign
// Out.
void tst_AccountSection::signOutForgetsTheAccount()
{
    Fixture fixture;
    give(fixture, Account::signedIn);
    QWidget pane;
    AccountSection section(fixture.model(), nullptr, QString(), &pane);
    section.signOutButton()->click();
    QTRY_COMPARE(fixture.model().account(), std::nullopt);
    QVERIFY(!section.signOutButton()->isVisibleTo(&pane));
    QVERIFY(section.signInControl()->isVisibleTo(&pane));
}

void tst_AccountSection::deleteAsksFirst()
{
    Fixture fixture;
    fixture.online(true);
    give(fixture, Account::signedIn);
    QWidget pane;
    // This is the only test here that shows its pane, and it does so before the confirmation's
    // dialog is presented over it.
    pane.show();
    AccountSection section(fixture.model(), nullptr, QString(), &pane);
    AccountDeletionConfirmation confirmation(fixture.model(), &pane);
    // The section only emits deletionRequested; the test connects that signal to present the
    // confirmation, so the click reaches the dialog.
    connect(&section, &AccountSection::deletionRequested, &confirmation, [&confirmation] { confirmation.setPresented(true); });
    section.deleteButton()->click();
    QVERIFY(confirmation.isPresented());
    QMessageBox *box = confirmation.dialog();
    QCOMPARE(box->text(), QStringLiteral("Delete your account?"));
    QCOMPARE(box->informativeText(), AccountPaneText::deletionMessage());
    QAbstractButton *remove = nullptr;
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::DestructiveRole)
            remove = b;
    QVERIFY(remove);
    QCOMPARE(remove->text(), QStringLiteral("Delete Account"));
    // Confirming closes the dialog and sends the deletion; the test checks only that the last
    // request on the held transport is a DELETE.
    remove->click();
    QTRY_VERIFY(!confirmation.isPresented());
    // The deletion went to the service.
    QTRY_VERIFY(!fixture.held->requests.empty());
    QCOMPARE(fixture.held->requests.back().method, QByteArray("DELETE"));
}

QTEST_MAIN(tst_AccountSection)
#include "tst_AccountSection.moc"
