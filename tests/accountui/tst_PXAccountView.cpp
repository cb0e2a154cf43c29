/*
 * Qt Test cases for the account screen's view: its static text helpers (initials, version text,
 * title and second line) and its live behaviour as a test fixture changes connectivity, sign-in,
 * activity, notices, keychain status and the service's answers. Each widget test builds a Fixture,
 * makes the view from options(), then drives the fixture and checks which cards, buttons and lines
 * are visible or enabled. Most checks run without showing the view, so visibility is judged
 * relative to the view. Tests that need real layout, clicks through the window or requests
 * triggered by appearing resize and show the view first.
 */
#include "AccountUiTestSupport.h"

#include "Pexora/account/PXAccountView.h"
#include "Pexora/account/SignInWithAppleView.h"
#include "Pexora/account/SignInWithAppleViewModel.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXPlainButton.h"
#include "Pexora/ui/PXTheme.h"
#include "QuorixCore/ServiceSnapshot.h"
#include "QuorixUI/NoticeSection.h"
#include "QuorixUI/OurAppsView.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using AccountUiTest::Fixture;

// The data-driven keychain test keeps this optional type in a QTest column, which only works for
// types registered with the meta-type system.
Q_DECLARE_METATYPE(std::optional<KeychainStatus>)

class tst_PXAccountView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initials_data();
    void initials();
    void versionText_data();
    void versionText();
    void titleAndSecondLine_data();
    void titleAndSecondLine();
    void notSignedIn();
    void signedIn();
    void verificationNeeded();
    void offlineLineWinsOverTheError();
    void busyShowsProgress();
    void signOutAsksFirst();
    void aboutCard();
    void ourAppsFollowsTheReleaseState();
    void noticeShowsUntilDismissed();
    void keychainMissingLine_data();
    void keychainMissingLine();
    void storageFailureAfterSignInIsShown();
    void noticeWaitsForTheAttemptThatTakesIt();
    void appearanceChecksIn();
    void buildWithoutServiceOffersNoSignIn();
    void buildWithoutAccountsOffersNoSignIn_data();
    void buildWithoutAccountsOffersNoSignIn();

private:
    // The view gets a raw pointer from the fixture's account holder, so the fixture must outlive
    // every view built from these options.
    static PXAccountView::Options options(Fixture &fixture)
    {
        PXAccountView::Options o;
        o.account = fixture.account.get();
        o.bundle = AccountUiTest::bundle();
        return o;
    }
    // isVisibleTo rather than isVisible, so that checks also hold for views that were never shown
    // on screen.
    static bool shown(QWidget *widget, QWidget *view) { return widget->isVisibleTo(view); }
};

// Initials take the first letter of each of the first two words, uppercased, so a three-word name
// yields only two letters. Only spaces split words: a tab or line break leaves one word and one
// letter. A name that is empty after trimming gives no initials at all.
void tst_PXAccountView::initials_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("initials");
    const std::optional<QString> none;
    QTest::newRow("three words") << std::optional<QString>(QStringLiteral("mira tal vessen")) << std::optional<QString>(QStringLiteral("MT"));
    QTest::newRow("one word, spaces around") << std::optional<QString>(QStringLiteral("  quill ")) << std::optional<QString>(QStringLiteral("Q"));
    QTest::newRow("accented") << std::optional<QString>(QStringLiteral("élan rost")) << std::optional<QString>(QStringLiteral("ÉR"));
    // The combining accent stays attached to its base letter, so the initial is two code units
    // rather than a lone E.
    QTest::newRow("decomposed accent") << std::optional<QString>(QStringLiteral("e\u0301lan rost"))
                                       << std::optional<QString>(QStringLiteral("E\u0301R"));
    QTest::newRow("tab joins") << std::optional<QString>(QStringLiteral("ann\tlee")) << std::optional<QString>(QStringLiteral("A"));
    QTest::newRow("line break joins") << std::optional<QString>(QStringLiteral("ann\nlee")) << std::optional<QString>(QStringLiteral("A"));
    QTest::newRow("spaces only") << std::optional<QString>(QStringLiteral("   ")) << none;
    QTest::newRow("no name") << none << none;
}

void tst_PXAccountView::initials()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, initials);
    QCOMPARE(PXAccountView::initials(name), initials);
}

void tst_PXAccountView::versionText_data()
{
    QTest::addColumn<QVariant>("version");
    QTest::addColumn<QVariant>("build");
    QTest::addColumn<QString>("text");
    QTest::newRow("both") << QVariant(QStringLiteral("1.4")) << QVariant(QStringLiteral("212")) << QStringLiteral("1.4 (212)");
    QTest::newRow("no build") << QVariant(QStringLiteral("1.4")) << QVariant() << QStringLiteral("1.4 (?)");
    QTest::newRow("neither") << QVariant() << QVariant() << QStringLiteral("? (?)");
    // A version that is not a string counts as missing and becomes "?", rather than being
    // converted to "2".
    QTest::newRow("not text") << QVariant(2) << QVariant(QStringLiteral("57")) << QStringLiteral("? (57)");
}

void tst_PXAccountView::versionText()
{
    QFETCH(QVariant, version);
    QFETCH(QVariant, build);
    QFETCH(QString, text);
    QCOMPARE(PXAccountView::versionText(*AccountUiTest::bundle(QStringLiteral("direct"), version, build)), text);
}

// The title falls back from name to e-mail to a fixed label. A second line appears only when both
// are known, because otherwise the single known value is already the title.
void tst_PXAccountView::titleAndSecondLine_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<QString>("title");
    QTest::addColumn<std::optional<QString>>("second");
    const std::optional<QString> none;
    const std::optional<QString> ann = QStringLiteral("Ann");
    const std::optional<QString> mail = QStringLiteral("a@example.com");
    QTest::newRow("name and e-mail") << ann << mail << QStringLiteral("Ann") << mail;
    QTest::newRow("e-mail only") << none << mail << QStringLiteral("a@example.com") << none;
    QTest::newRow("name only") << ann << none << QStringLiteral("Ann") << none;
    QTest::newRow("neither") << none << none << QStringLiteral("Apple Account") << none;
}

void tst_PXAccountView::titleAndSecondLine()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, email);
    QFETCH(QString, title);
    QFETCH(std::optional<QString>, second);
    QCOMPARE(PXAccountView::accountTitle(name, email), title);
    QCOMPARE(PXAccountView::secondLine(name, email), second);
}

// Online with no account, no error and no notice, only the sign-in card and its enabled button
// show; the status line and notice stay hidden.
void tst_PXAccountView::notSignedIn()
{
    Fixture fixture;
    fixture.online(true);
    PXAccountView view(options(fixture));
    QCOMPARE(view.accountState(), PXAccountView::AccountState::notSignedIn);
    QVERIFY(shown(view.signInCard(), &view));
    QVERIFY(!shown(view.accountCard(), &view));
    QVERIFY(!shown(view.signOutButton(), &view));
    QVERIFY(shown(view.signInButton(), &view));
    QVERIFY(view.signInButton()->isEnabled());
    // The sign-in button takes this fixed height, which also sets its label size.
    QCOMPARE(view.signInButton()->height(), 50);
    QVERIFY(!shown(view.signInProgress(), &view));
    QVERIFY(!shown(view.statusLine(), &view));
    QVERIFY(!shown(view.noticeArea()->findChild<NoticeSection *>(), &view));
}

void tst_PXAccountView::signedIn()
{
    Fixture fixture;
    fixture.online(true);
    fixture.signIn(QStringLiteral("mira tal vessen"), QStringLiteral("<b>mira</b>@example.com"));
    PXAccountView view(options(fixture));
    // The size and show give the labels a real layout before their visibility and text are
    // checked.
    view.resize(500, 680);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.accountState(), PXAccountView::AccountState::signedIn);
    QVERIFY(shown(view.accountCard(), &view));
    QVERIFY(!shown(view.signInCard(), &view));
    QCOMPARE(view.titleLabel()->text(), QStringLiteral("mira tal vessen"));
    // What the account holds is text, never markup.
    QCOMPARE(view.secondLineLabel()->text(), QStringLiteral("<b>mira</b>@example.com"));
    QCOMPARE(view.secondLineLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(view.titleLabel()->textFormat(), Qt::PlainText);
    QVERIFY(shown(view.secondLineLabel(), &view));
    QCOMPARE(view.stateLabel()->accessibleName(), QStringLiteral("Signed in with Apple"));
    QVERIFY(!shown(view.verifyButton(), &view));
    QVERIFY(shown(view.signOutButton(), &view));
    QCOMPARE(view.signOutButton()->text(), QStringLiteral("Sign Out"));
    // The sign-out button shows a named symbol next to its text, and the test checks that name.
    QCOMPARE(view.signOutButton()->symbol(), QStringLiteral("rectangle.portrait.and.arrow.right"));
}

// An account signed in with an empty third argument lands in the verification-needed state: the
// e-mail line hides and a verify button appears beside sign-out.
void tst_PXAccountView::verificationNeeded()
{
    Fixture fixture;
    fixture.online(true);
    fixture.signIn(QStringLiteral("quill"), QString(), QString());
    PXAccountView view(options(fixture));
    QCOMPARE(view.accountState(), PXAccountView::AccountState::verificationNeeded);
    QCOMPARE(view.stateLabel()->accessibleName(), QStringLiteral("Verification needed"));
    QVERIFY(!shown(view.secondLineLabel(), &view));
    QVERIFY(shown(view.verifyButton(), &view));
    QVERIFY(view.verifyButton()->isEnabled());
    QCOMPARE(view.verifyButton()->text(), QStringLiteral("Verify with Apple"));
    QVERIFY(shown(view.signOutButton(), &view));

    // Going offline disables verification and explains why on the status line.
    fixture.online(false);
    QVERIFY(!view.verifyButton()->isEnabled());
    QVERIFY(shown(view.statusLine(), &view));
    QCOMPARE(view.statusLine()->text(), QStringLiteral("Connect to the internet to sign in."));

    // A successful verification turns the card to signed in.
    fixture.online(true);
    // Repeating the sign-in with a non-empty third argument is enough for the card to switch
    // without rebuilding the view.
    fixture.signIn(QStringLiteral("quill"), QString(), QStringLiteral("t-2"));
    QCOMPARE(view.stateLabel()->accessibleName(), QStringLiteral("Signed in with Apple"));
    QVERIFY(!shown(view.verifyButton(), &view));
}

// The offline line hides an error without erasing it: going offline swaps red error text for the
// secondary-colored offline text, and coming back online restores the same error.
void tst_PXAccountView::offlineLineWinsOverTheError()
{
    Fixture fixture;
    fixture.online(true);
    PXAccountView view(options(fixture));
    view.signInModel().setErrorMessage(QStringLiteral("The service is not available right now. Try again later."));
    QVERIFY(shown(view.statusLine(), &view));
    QCOMPARE(view.statusLine()->text(), QStringLiteral("The service is not available right now. Try again later."));
    QCOMPARE(view.statusLine()->color(), PXTheme::red);
    fixture.online(false);
    QCOMPARE(view.statusLine()->text(), QStringLiteral("Connect to the internet to sign in."));
    QCOMPARE(view.statusLine()->color(), PXTheme::textSecondary);
    QVERIFY(!view.signInButton()->isEnabled());
    fixture.online(true);
    QCOMPARE(view.statusLine()->text(), QStringLiteral("The service is not available right now. Try again later."));
}

// Progress follows the model's activity in both directions. With a non-empty activity, the sign-in
// button is disabled and, in the verification state, the verify button shows busy instead.
void tst_PXAccountView::busyShowsProgress()
{
    Fixture fixture;
    fixture.online(true);
    PXAccountView view(options(fixture));
    fixture.model().setActivity(AccountModel::Activity::signingIn);
    QVERIFY(shown(view.signInProgress(), &view));
    QVERIFY(!view.signInButton()->isEnabled());
    fixture.model().setActivity(AccountModel::Activity::idle);
    QVERIFY(!shown(view.signInProgress(), &view));
    QVERIFY(view.signInButton()->isEnabled());

    fixture.signIn(QStringLiteral("quill"), QString(), QString());
    fixture.model().setActivity(AccountModel::Activity::signingIn);
    QVERIFY(view.verifyButton()->isBusy());
    QVERIFY(!view.verifyButton()->isEnabled());
}

// Sign-out first opens a confirmation with exactly two buttons. Cancelling keeps the account.
void tst_PXAccountView::signOutAsksFirst()
{
    Fixture fixture;
    fixture.online(true);
    fixture.signIn();
    PXAccountView view(options(fixture));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.signOutButton()->click();
    QMessageBox *box = view.signOutConfirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Sign out of Pexora?"));
    QCOMPARE(box->informativeText(), QStringLiteral("You can sign in again at any time."));
    QStringList buttons;
    QAbstractButton *cancel = nullptr;
    for (QAbstractButton *b : box->buttons()) {
        buttons << b->text();
        if (box->buttonRole(b) == QMessageBox::RejectRole)
            cancel = b;
    }
    QCOMPARE(buttons.size(), 2);
    QVERIFY(buttons.contains(QStringLiteral("Sign Out")));
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    // QTRY because the box may only go away after the event loop turns.
    QTRY_VERIFY(!view.signOutConfirmation());
    QVERIFY(fixture.model().isSignedIn());

    // Confirmed: the account is forgotten at once and the card turns to "Not Signed In".
    view.signOutButton()->click();
    box = view.signOutConfirmation();
    QVERIFY(box);
    // The confirming button is found by its destructive role rather than its text.
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::DestructiveRole)
            b->click();
    // These checks are immediate, so forgetting the account and switching cards happen inside the
    // click, before any event-loop turn.
    QCOMPARE(fixture.model().account(), std::nullopt);
    QCOMPARE(view.accountState(), PXAccountView::AccountState::notSignedIn);
    QVERIFY(view.signInCard()->isVisible());
    QVERIFY(!view.signOutButton()->isVisible());
    QTRY_VERIFY(!view.signOutConfirmation());
}

// Without a support mail address the contact button is hidden. The inner scope destroys that first
// view before a second one is built from the same options.
void tst_PXAccountView::aboutCard()
{
    Fixture fixture;
    PXAccountView::Options o = options(fixture);
    {
        PXAccountView view(o);
        QVERIFY(!shown(view.contactSupportButton(), &view));
    }
    QList<QUrl> opened;
    o.supportMailURL = QUrl(QStringLiteral("mailto:help@example.com?subject=Pexora%20Support%20Inquiry"));
    // The openURL hook records the address instead of handing it to the system, so the click can
    // be checked without a mail client.
    o.openURL = [&opened](const QUrl &url) { opened << url; };
    PXAccountView view(o);
    view.resize(500, 680);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.versionValue()->text(), QStringLiteral("1.4 (212)"));
    QCOMPARE(view.deviceValue()->text(), AccountTest::device().id);
    // The device id must stay selectable so it can be copied.
    QVERIFY(view.deviceValue()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(shown(view.contactSupportButton(), &view));
    view.contactSupportButton()->click();
    QCOMPARE(opened, QList<QUrl>{o.supportMailURL});
}

void tst_PXAccountView::ourAppsFollowsTheReleaseState()
{
    Fixture fixture;
    PXAccountView view(options(fixture));
    // The button stays hidden until a check-in answer arrives. After an answer reporting a release
    // build, it shows and opens the list of other apps.
    QVERIFY(!shown(view.ourAppsButton(), &view)); // status unknown
    QVERIFY(fixture.answerCheckIn(R"({"isPrerelease":false,"productionVersion":"1.4","session":"none"})"));
    QVERIFY(shown(view.ourAppsButton(), &view));
    view.ourAppsButton()->click();
    QVERIFY(view.showsOurApps());
    QVERIFY(view.ourAppsView());
    view.setShowOurApps(false);
    QVERIFY(!view.showsOurApps());
    // Closing clears the flag at once, but the list view itself only goes away after the event
    // loop turns.
    QTRY_VERIFY(!view.ourAppsView());
}

void tst_PXAccountView::noticeShowsUntilDismissed()
{
    Fixture fixture;
    PXAccountView view(options(fixture));
    NoticeSection *notice = view.noticeSection();
    QVERIFY(!shown(notice, &view));
    fixture.model().showNotice(QStringLiteral("Account Storage Failed"), QStringLiteral("Not saved."));
    QVERIFY(shown(notice, &view));
    QCOMPARE(notice->title(), QStringLiteral("Account Storage Failed"));
    QCOMPARE(notice->textLabel()->text(), QStringLiteral("Not saved."));
    // Dismissing clears the notice in the model, not just in the widget, and the section hides in
    // response.
    notice->dismissButton()->click();
    QCOMPARE(fixture.model().notice(), std::nullopt);
    QVERIFY(!shown(notice, &view));
}

// Each status either shows a line under the card, raises a notice, or does neither; no row expects
// both.
void tst_PXAccountView::keychainMissingLine_data()
{
    QTest::addColumn<std::optional<KeychainStatus>>("keychain");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("notice");
    QTest::newRow("keychain at hand") << std::optional<KeychainStatus>() << QString() << QString();
    // Nothing can have been saved: no claim that a saved account could not be read.
    QTest::newRow("no keychain service")
        << std::optional<KeychainStatus>(KeychainStatusCode::noKeychainService)
        << QStringLiteral("No keyring service (GNOME Keyring or KWallet) is running, so Pexora cannot keep the "
                          "sign-in on this computer. A sign-in lasts until Pexora quits.")
        << QString();
    // A keyring given up for the run before any account was seen in it: the line says why.
    QTest::newRow("keyring did not answer")
        << std::optional<KeychainStatus>(KeychainStatusCode::keychainNotAnswering)
        << QStringLiteral("The keyring did not answer, so Pexora cannot keep the sign-in this time. A sign-in lasts "
                          "until Pexora quits.")
        << QString();
    QTest::newRow("keyring stayed locked")
        << std::optional<KeychainStatus>(KeychainStatusCode::keychainLocked)
        << QStringLiteral("The keyring stayed locked or could not be created, so Pexora cannot keep the sign-in this "
                          "time. A sign-in lasts until Pexora quits.")
        << QString();
    // A stored account that is there and cannot be read now.
    QTest::newRow("account unreadable") << std::optional<KeychainStatus>(KeychainStatusCode::noUsableKeychain)
                                        << QString() << QStringLiteral("Account Could Not Be Read");
}

// The fixture is built with the keychain status under test; the remaining constructor arguments
// are the same as in the other keychain-free cases.
void tst_PXAccountView::keychainMissingLine()
{
    QFETCH(std::optional<KeychainStatus>, keychain);
    QFETCH(QString, line);
    QFETCH(QString, notice);
    Fixture fixture(QStringLiteral("direct"), nullptr, std::nullopt, keychain);
    fixture.online(true);
    PXAccountView view(options(fixture));
    view.resize(500, 680);

    QCOMPARE(shown(view.keychainRow(), &view), !line.isEmpty());
    if (!line.isEmpty()) {
        QCOMPARE(view.keychainLabel()->text(), line);
        QCOMPARE(view.keychainRow()->accessibleName(), line);
    }
    // Checked even when no line shows, so any later text can never be read as markup.
    QCOMPARE(view.keychainLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(shown(view.noticeSection(), &view), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(view.noticeSection()->title(), notice);

    // The line stays whichever card shows: a sign-in of this run is not kept either.
    fixture.signIn();
    QCOMPARE(view.accountState(), PXAccountView::AccountState::signedIn);
    QCOMPARE(shown(view.keychainRow(), &view), !line.isEmpty());
}

// The sign-in flow is replaced by one that signs in on the next turn of the event loop. Because
// writes fail, the attempt ends signed in for this run, yet the storage-failure notice must still
// reach the screen.
void tst_PXAccountView::storageFailureAfterSignInIsShown()
{
    Fixture fixture;
    fixture.online(true);
    fixture.failWrites();
    PXAccountView view(options(fixture));
    view.signInModel().setFlow([&fixture](AccountModel &, QWindow *, std::function<void()> done) {
        QTimer::singleShot(0, [&fixture, done] {
            fixture.signIn();
            done();
        });
    });
    QSignalSpy finished(&view.signInModel(), &SignInWithAppleViewModel::finished);
    view.resize(500, 680);
    // A real mouse click on the button's center goes through the same path as a user, including
    // its enable checks.
    QTest::mouseClick(view.signInButton(), Qt::LeftButton, {}, view.signInButton()->rect().center());
    QVERIFY(finished.wait(5000));
    QCOMPARE(view.accountState(), PXAccountView::AccountState::signedIn);
    QVERIFY(shown(view.noticeSection(), &view));
    QCOMPARE(view.noticeSection()->title(), AccountModel::storageFailureNotice().title);
}

// The flow keeps its done callback without calling it, so the attempt stays open until finish()
// runs.
void tst_PXAccountView::noticeWaitsForTheAttemptThatTakesIt()
{
    Fixture fixture;
    fixture.online(true);
    PXAccountView view(options(fixture));
    std::function<void()> finish;
    view.signInModel().setFlow([&finish](AccountModel &, QWindow *, std::function<void()> done) { finish = done; });
    view.signInModel().signIn();
    fixture.model().showNotice(QStringLiteral("Sign-in Failed"), QStringLiteral("No."));
    // Raised during the attempt: the attempt takes it, so the screen does not flash it.
    QVERIFY(!shown(view.noticeArea(), &view));
    // Ending the attempt moves the notice's text onto the status line, while the notice section
    // itself stays hidden.
    finish();
    QVERIFY(shown(view.noticeArea(), &view));
    QVERIFY(!shown(view.noticeSection(), &view));
    QCOMPARE(view.statusLine()->text(), QStringLiteral("No."));
}

// Appearing on screen sends one check-in request; QTRY because it goes out after the event loop
// turns.
void tst_PXAccountView::appearanceChecksIn()
{
    Fixture fixture;
    fixture.online(true);
    PXAccountView view(options(fixture));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(fixture.held->requests.size(), size_t(1));
    QVERIFY(fixture.held->requests[0].url.path().endsWith(QStringLiteral("/devices/check-in")));
}

// A plain build has no service: nothing on the screen may offer what only the service can do.
// Signing out stays, since it forgets the account on this device alone.
void tst_PXAccountView::buildWithoutServiceOffersNoSignIn()
{
    const QString unavailable = QStringLiteral("Apple sign-in is not available for this build yet.");
    // A status that an earlier build with a service left behind, for this very version.
    const auto earlierStatus = [](QSettings &defaults) {
        // The seeded snapshot claims accounts were configured, so the test shows that a stored
        // status from a build with a service is ignored when this build has none.
        ServiceStatus status;
        status.isPrerelease = false;
        status.accountConfigured = true;
        const ServiceSnapshot snapshot{status, QStringLiteral("com.vornel.Pexora"), QStringLiteral("1.4"),
                                       DistributionChannel(QStringLiteral("direct")), QDateTime::currentDateTimeUtc()};
        defaults.setValue(QStringLiteral("Pexora.serviceSnapshot"), snapshot.encode());
    };
    // noService() builds the fixture without a service, and earlierStatus writes the old snapshot
    // into its settings before the model reads them.
    Fixture fixture(QStringLiteral("direct"), nullptr, Fixture::noService(), std::nullopt, earlierStatus);
    QVERIFY(!fixture.model().isServiceConfigured());
    fixture.online(true);
    PXAccountView::Options o = options(fixture);
    o.supportMailURL = QUrl(QStringLiteral("mailto:help@example.com"));
    PXAccountView view(o);
    view.resize(500, 680);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QCOMPARE(view.accountState(), PXAccountView::AccountState::notSignedIn);
    QVERIFY(shown(view.signInButton(), &view));
    QVERIFY(!view.signInButton()->isEnabled());
    QVERIFY(shown(view.statusLine(), &view));
    // Unlike the offline line, this reason does not depend on connectivity, as the next steps
    // check.
    QCOMPARE(view.statusLine()->text(), unavailable);
    QCOMPARE(view.statusLine()->color(), PXTheme::textSecondary);
    // Being offline changes nothing: connecting would not help.
    fixture.online(false);
    QCOMPARE(view.statusLine()->text(), unavailable);
    fixture.online(true);
    QVERIFY(!view.signInButton()->isEnabled());
    // The list of other apps can never be fetched; mail to support needs no service.
    QVERIFY(!shown(view.ourAppsButton(), &view));
    QVERIFY(shown(view.contactSupportButton(), &view));

    // An account kept from a build with a service cannot be verified again here, only forgotten.
    fixture.signIn(QStringLiteral("quill"), QString(), QString());
    QCOMPARE(view.accountState(), PXAccountView::AccountState::verificationNeeded);
    QVERIFY(shown(view.verifyButton(), &view));
    QVERIFY(!view.verifyButton()->isEnabled());
    QVERIFY(shown(view.statusLine(), &view));
    QCOMPARE(view.statusLine()->text(), unavailable);
    QVERIFY(shown(view.signOutButton(), &view));
    QVERIFY(view.signOutButton()->isEnabled());
    view.signOutButton()->click();
    QMessageBox *box = view.signOutConfirmation();
    QVERIFY(box);
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::DestructiveRole)
            b->click();
    QCOMPARE(fixture.model().account(), std::nullopt);
    QCOMPARE(fixture.model().notice(), std::nullopt);
    // No request at all went out, sign-out included, since forgetting the account is local.
    QVERIFY(fixture.held->requests.empty());
}

// A service whose status says it keeps no accounts for this build: the same as no service, until
// a later status says otherwise.
void tst_PXAccountView::buildWithoutAccountsOffersNoSignIn_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("offered");
    QTest::newRow("accounts configured") << QByteArray(R"({"accountConfigured":true,"session":"none"})") << true;
    QTest::newRow("accounts not configured") << QByteArray(R"({"accountConfigured":false,"session":"none"})") << false;
    QTest::newRow("flag absent") << QByteArray(R"({"session":"none"})") << false;
}

// Only an explicit true keeps sign-in; a false or absent flag disables the sign-in and verify
// buttons and shows the reason on the status line.
void tst_PXAccountView::buildWithoutAccountsOffersNoSignIn()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, offered);
    Fixture fixture;
    fixture.online(true);
    PXAccountView view(options(fixture));
    // No status yet counts as configured.
    QVERIFY(view.signInButton()->isEnabled());
    // The answer arrives after the view exists, so the buttons must update from the model's change
    // rather than only at construction.
    QVERIFY(fixture.answerCheckIn(answer));
    QCOMPARE(view.signInButton()->isEnabled(), offered);
    QCOMPARE(shown(view.statusLine(), &view), !offered);
    if (!offered)
        QCOMPARE(view.statusLine()->text(), QStringLiteral("Apple sign-in is not available for this build yet."));
    fixture.signIn(QStringLiteral("quill"), QString(), QString());
    QCOMPARE(view.verifyButton()->isEnabled(), offered);
}

QTEST_MAIN(tst_PXAccountView)
#include "tst_PXAccountView.moc"
