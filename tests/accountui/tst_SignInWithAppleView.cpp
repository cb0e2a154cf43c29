/*
 * Qt Test cases for the sign-in button and its view model. They cover the button's size, shape and
 * enable rules, and the web-flow choice by distribution channel. They also check how an attempt's
 * end sets the model's error message and what happens to account-model notices raised before or
 * during it. Fake flows replace the real sign-in and call their done callback on the next turn of
 * the event loop, so each attempt is observed through the finished signal. One case keeps the
 * model's own web flow and answers its request with a failure.
 */
#include "AccountUiTestSupport.h"

#include "Pexora/account/SignInWithAppleView.h"
#include "Pexora/account/SignInWithAppleViewModel.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using AccountUiTest::Fixture;

class tst_SignInWithAppleView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonTakesItsSizeFromTheHeight();
    void buttonIsDisabledOfflineOrBusy_data();
    void buttonIsDisabledOfflineOrBusy();
    void buttonRunsOneSignIn();
    void flowFollowsTheChannel_data();
    void flowFollowsTheChannel();
    void attemptEnds_data();
    void attemptEnds();
    void storageFailureAfterSignInStaysWithTheModel();
    void newAttemptClearsTheError();
    void webSignInFailureBecomesTheError();
};

namespace {

// The three ways a fake flow can end; cancelled only calls done, changing nothing else.
enum class Outcome { signedIn, noticeRaised, cancelled };

// A flow that ends on the next turn of the event loop the way `outcome` says.
SignInWithAppleViewModel::Flow flowWith(Outcome outcome, Fixture &fixture)
{
    return [outcome, &fixture](AccountModel &model, QWindow *, std::function<void()> done) {
        // The timer's context is the model, so the pending end is dropped if the model is
        // destroyed first. Every outcome reaches done(), which ends the attempt.
        QTimer::singleShot(0, &model, [outcome, &fixture, &model, done] {
            if (outcome == Outcome::signedIn)
                fixture.signIn();
            else if (outcome == Outcome::noticeRaised)
                model.showNotice(QStringLiteral("Sign-in Failed"), QStringLiteral("The service could not complete it."));
            done();
        });
    };
}

} // namespace

void tst_SignInWithAppleView::buttonTakesItsSizeFromTheHeight()
{
    Fixture fixture;
    SignInWithAppleViewModel model(fixture.account.get());
    PXSignInWithAppleButton button(model, 50);
    // A 50-pixel height gives an 18-pixel label font.
    QCOMPARE(button.labelFont().pixelSize(), 18);
    QCOMPARE(button.height(), 50);
    QCOMPARE(button.text(), QStringLiteral("Sign in with Apple"));
    button.resize(300, 50);
    // The capsule's corners are outside it.
    fixture.online(true);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // The button is enabled by now, so the missed click here is due to the rounded shape alone.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(clicks.size(), 0);
    // A flow that never ends, set so that the accepted click does not start the real web flow.
    model.setFlow([](AccountModel &, QWindow *, std::function<void()>) {});
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(150, 25));
    QCOMPARE(clicks.size(), 1);
}

void tst_SignInWithAppleView::buttonIsDisabledOfflineOrBusy_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("online, idle") << true << false << true;
    QTest::newRow("offline") << false << false << false;
    QTest::newRow("busy") << true << true << false;
}

// The button starts disabled until connectivity reports, and it is enabled only when the fixture
// is online and the activity is idle.
void tst_SignInWithAppleView::buttonIsDisabledOfflineOrBusy()
{
    QFETCH(bool, online);
    QFETCH(bool, busy);
    QFETCH(bool, enabled);
    Fixture fixture;
    SignInWithAppleViewModel model(fixture.account.get());
    PXSignInWithAppleButton button(model, 50);
    QVERIFY(!button.isEnabled()); // offline until connectivity reports
    fixture.online(online);
    fixture.model().setActivity(busy ? AccountModel::Activity::signingIn : AccountModel::Activity::idle);
    QCOMPARE(button.isEnabled(), enabled);
}

void tst_SignInWithAppleView::buttonRunsOneSignIn()
{
    Fixture fixture;
    fixture.online(true);
    SignInWithAppleViewModel model(fixture.account.get());
    model.setFlow(flowWith(Outcome::signedIn, fixture));
    int signedIn = 0;
    PXSignInWithAppleButton button(model, 50, [&signedIn] { ++signedIn; });
    button.resize(300, 50);
    QSignalSpy finished(&model, &SignInWithAppleViewModel::finished);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(150, 25));
    // isSigningIn is already true right after the click because the fake flow only finishes on a
    // later event-loop turn.
    QVERIFY(model.isSigningIn());
    QVERIFY(finished.wait(5000));
    // The button's callback runs once, only for a completed sign-in, and leaves no error behind.
    QCOMPARE(signedIn, 1);
    QCOMPARE(model.errorMessage(), std::nullopt);
    QVERIFY(!model.isSigningIn());
}

// Both direct channels use the web flow; the store channel and an empty channel do not.
void tst_SignInWithAppleView::flowFollowsTheChannel_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("web");
    QTest::newRow("direct") << QStringLiteral("direct") << true;
    QTest::newRow("mac-direct") << QStringLiteral("mac-direct") << true;
    QTest::newRow("app-store") << QStringLiteral("app-store") << false;
    QTest::newRow("none") << QString() << false;
}

void tst_SignInWithAppleView::flowFollowsTheChannel()
{
    QFETCH(QString, channel);
    QFETCH(bool, web);
    Fixture fixture(channel);
    QCOMPARE(SignInWithAppleViewModel::usesWebFlow(fixture.model()), web);
}

void tst_SignInWithAppleView::attemptEnds_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("staleNotice");
    QTest::addColumn<std::optional<QString>>("error");
    QTest::addColumn<bool>("noticeLeft");
    const std::optional<QString> none;
    const std::optional<QString> failure = QStringLiteral("The service could not complete it.");
    QTest::newRow("signed in") << int(Outcome::signedIn) << false << none << false;
    QTest::newRow("failed with a notice") << int(Outcome::noticeRaised) << false << failure << false;
    QTest::newRow("cancelled") << int(Outcome::cancelled) << false << none << false;
    // A notice from before the attempt is not this attempt's error, and stays for the screen.
    QTest::newRow("cancelled, older notice") << int(Outcome::cancelled) << true << none << true;
    QTest::newRow("failed, older notice") << int(Outcome::noticeRaised) << true << failure << false;
}

void tst_SignInWithAppleView::attemptEnds()
{
    QFETCH(int, outcome);
    QFETCH(bool, staleNotice);
    QFETCH(std::optional<QString>, error);
    QFETCH(bool, noticeLeft);
    Fixture fixture;
    fixture.online(true);
    // A notice raised before the model exists is not part of the attempt that follows.
    if (staleNotice)
        fixture.model().showNotice(QStringLiteral("Account Storage Failed"), QStringLiteral("Older."));
    SignInWithAppleViewModel model(fixture.account.get());
    model.setFlow(flowWith(Outcome(outcome), fixture));
    int signedIn = 0;
    QSignalSpy finished(&model, &SignInWithAppleViewModel::finished);
    model.signIn([&signedIn] { ++signedIn; });
    QVERIFY(finished.wait(5000));
    QCOMPARE(signedIn, outcome == int(Outcome::signedIn) ? 1 : 0);
    QCOMPARE(model.errorMessage(), error);
    QCOMPARE(fixture.model().notice().has_value(), noticeLeft);
    if (noticeLeft)
        QCOMPARE(fixture.model().notice()->text, QStringLiteral("Older."));
}

// A storage failure after a successful sign-in is not the attempt's error: the notice stays in the
// account model for the screen.
void tst_SignInWithAppleView::storageFailureAfterSignInStaysWithTheModel()
{
    Fixture fixture;
    fixture.online(true);
    fixture.failWrites();
    SignInWithAppleViewModel model(fixture.account.get());
    model.setFlow(flowWith(Outcome::signedIn, fixture));
    QSignalSpy finished(&model, &SignInWithAppleViewModel::finished);
    model.signIn();
    QVERIFY(finished.wait(5000));
    // Signed in for this run, but the screen must say that it was not saved.
    QVERIFY(fixture.model().isSignedIn());
    QCOMPARE(fixture.model().notice(), std::optional(AccountModel::storageFailureNotice()));
    QCOMPARE(model.errorMessage(), std::nullopt);
}

void tst_SignInWithAppleView::newAttemptClearsTheError()
{
    Fixture fixture;
    fixture.online(true);
    SignInWithAppleViewModel model(fixture.account.get());
    model.setFlow(flowWith(Outcome::noticeRaised, fixture));
    QSignalSpy finished(&model, &SignInWithAppleViewModel::finished);
    model.signIn();
    QVERIFY(finished.wait(5000));
    QVERIFY(model.errorMessage());
    // The error is cleared as soon as the new attempt starts, not when it ends.
    model.setFlow([](AccountModel &, QWindow *, std::function<void()>) {}); // never ends
    model.signIn();
    QCOMPARE(model.errorMessage(), std::nullopt);
    QVERIFY(model.isSigningIn());
}

void tst_SignInWithAppleView::webSignInFailureBecomesTheError()
{
    // The model's own web flow: the service refuses to start it.
    Fixture fixture;
    fixture.online(true);
    SignInWithAppleViewModel model(fixture.account.get());
    QSignalSpy finished(&model, &SignInWithAppleViewModel::finished);
    std::optional<QString> raised;
    // The notice is recorded as it is raised, because the attempt takes it and the model's notice
    // is empty by the time finished fires.
    connect(&fixture.model(), &AccountModel::noticeChanged, this, [&fixture, &raised] {
        if (fixture.model().notice())
            raised = fixture.model().notice()->text;
    });
    model.signIn();
    QTRY_VERIFY(!fixture.held->requests.empty());
    QVERIFY(fixture.held->requests.back().url.path().endsWith(QStringLiteral("/auth/apple/start")));
    // A 503 answer to the start request ends the attempt with the raised notice as its error and
    // the account model no longer busy.
    fixture.held->reply(503);
    QVERIFY(finished.wait(5000));
    QVERIFY(raised);
    QCOMPARE(model.errorMessage(), raised);
    QCOMPARE(fixture.model().notice(), std::nullopt);
    QVERIFY(!fixture.model().isBusy());
}

QTEST_MAIN(tst_SignInWithAppleView)
#include "tst_SignInWithAppleView.moc"
