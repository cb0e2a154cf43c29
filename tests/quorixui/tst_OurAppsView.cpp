/*
 * Tests the Our Apps screen against a fake service. Each test scripts the service's answers,
 * builds a PromoModel over a fresh temporary directory, wraps it in an OurAppsView through view(),
 * and shows it, which starts a refresh. It then checks the view's state, cards, notices and the
 * click reports the service received. Links go through opener_, whose handledSchemes decide what
 * opens and whose asked list records each link tried. The two desktop tests instead drive
 * DesktopLinkOpener with shell scripts written as the desktop's tools. init() must run before each
 * test so that no answers, requests, opener settings or patience carry over.
 */
#include "PromoTestSupport.h"
#include "PXDesktopOpenerTest.h"

#include "QuorixUI/AppIconCache.h"
#include "QuorixUI/OtherAppsView.h"
#include "QuorixUI/OurAppRow.h"
#include "QuorixUI/OurAppsView.h"
#include "QuorixUI/QRCodeSheet.h"

#include "QuorixCore/OurApps.h"

#include "Pexora/ui/DesktopOpener.h"
#include "Pexora/ui/PXButton.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

// Declared before the first QFETCH or QTest::addColumn that needs them.
Q_DECLARE_METATYPE(OurAppsView::State)
Q_DECLARE_METATYPE(AppPlatform)
Q_DECLARE_METATYPE(OurAppDestination)

namespace {

// Targets macOS and tvOS and has a store link, a counting click link and a website. Its bundle ID
// equals the default one view() passes, so its card is the one that can carry the badge.
const QByteArray kPexora = R"({"id":"app-1","project":"pexora","name":"Pexora","shortDescription":"Finds cameras",)"
                           R"("platforms":["macos","tvos"],"bundleID":"com.vornel.pexora",)"
                           R"("appStoreURL":"https://apps.apple.com/app/pexora/id1234",)"
                           R"("appStoreClickURL":"https://svc.example/pexora/v1/apps/app-1/click?to=appstore",)"
                           R"("websiteURL":"https://www.vornel.com/pexora"})";
// Same bundle ID as kPexora but in upper case, so thisAppBadge shows that the badge match is
// case-sensitive. It has only a website link.
const QByteArray kOther = R"({"id":"app-2","project":"other","name":"Other","shortDescription":"",)"
                          R"("platforms":["ios"],"bundleID":"COM.VORNEL.PEXORA","websiteURL":"https://other.example/"})";
// The website link is a mailto with several recipients, cc, attach, bcc, subject and body fields;
// mailLinks expects the opener to be asked for the first address, subject and body only.
const QByteArray kMail = R"({"id":"app-3","project":"mail","name":"Mail","shortDescription":"",)"
                         R"("platforms":["macos"],"websiteURL":"mailto:hello@vornel.com,boss@vornel.com?cc=all@vornel.com&)"
                         R"(subject=Hello&attach=/etc/passwd&body=Hi%20there&bcc=x@evil.example"})";
// Paths of the click reports for app-1 and app-3; taps() counts the POSTs made to them.
const QByteArray kClicks1 = "/pexora/v1/apps/app-1/clicks";
const QByteArray kClicks3 = "/pexora/v1/apps/app-3/clicks";

// A script of a fake desktop tool that notes its arguments in `log` and prints `answer`.
bool writeTool(const QString &path, const QString &log, const QByteArray &answer)
{
    // Writes a script that appends all its arguments as one line to `log`, prints `answer` if it
    // is not empty, and exits 0. It returns false if the file cannot be written or made executable
    // by its owner.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The log path is put inside single quotes, so it must not contain one itself.
    file.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log.toUtf8() + "'\n");
    if (!answer.isEmpty())
        file.write("echo '" + answer + "'\n");
    file.write("exit 0\n");
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList linesOf(const QString &path)
{
    // The log exists only once the script has run, so an empty list also means the tool was never
    // asked.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

using State = OurAppsView::State;

} // namespace

class tst_OurAppsView : public QObject
{
    Q_OBJECT

private:
    // One service for the whole run, started in initTestCase and reset before each test.
    QuorixFakeService fake_;
    // Replaced in init(), so each model starts without a stored cache unless a test passes one.
    std::unique_ptr<QTemporaryDir> dir_;
    // Built once the service is running, so it can be given the service's CA certificates.
    std::unique_ptr<AppIconCache> icons_;
    // Opens only links whose scheme is in handledSchemes and records every link it is asked in
    // `asked`, in order.
    PromoTest::TableLinkOpener opener_;

    // Defaults to a Mac view for kPexora's bundle ID; a test passes another platform or ID to
    // change which buttons open what and which card carries the badge.
    std::unique_ptr<OurAppsView> view(PromoModel &model, AppPlatform platform = AppPlatform::mac,
                                      std::optional<QString> bundleID = QStringLiteral("com.vornel.pexora"))
    {
        auto v = std::make_unique<OurAppsView>(&model, bundleID, platform, nullptr, &opener_, icons_.get());
        v->resize(900, 700);
        return v;
    }
    // Counts only POSTs to `path`, so GETs of the list and reports for other apps do not add to
    // it.
    int taps(const QByteArray &path = kClicks1) const
    {
        int n = 0;
        for (const QuorixFakeService::Request &r : fake_.requests())
            n += r.method == "POST" && r.path() == path;
        return n;
    }
    static QuorixFakeService::Answer appsAnswer(int status, const QByteArray &body)
    {
        return QuorixFakeService::json(status, body);
    }
    static QByteArray cacheOf(const QByteArrayList &apps)
    {
        // An empty list gives a stored cache whose apps array is empty, which is not the same as
        // having no cache (see the "empty list, then a failure" row).
        return "{\"apps\":[" + apps.join(',') + "],\"loadedAt\":8e8}";
    }
    // Shows the view and waits for the refresh that showing it starts to end.
    static void showAndSettle(OurAppsView &v, PromoModel &model)
    {
        // The spy exists before show() so a refresh that ends during showing is still caught.
        QSignalSpy ended(&model, &PromoModel::refreshEnded);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QVERIFY(ended.wait(PromoTest::wait));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(fake_.start(), qPrintable(fake_.errorString()));
        AppIconCache::Config config;
        config.extraCaCertificates = fake_.caCertificates();
        icons_ = std::make_unique<AppIconCache>(config);
    }
    void init()
    {
        // webLinkThroughXdgOpen changes the opener's patience, so every test starts from the
        // default.
        DesktopOpener::setPatience(DesktopOpener::defaultPatience);
        fake_.reset();
        opener_.handledSchemes.clear();
        opener_.asked.clear();
        dir_ = std::make_unique<QTemporaryDir>();
        // Each test gets a 204 answer for app-1's click report; mailLinks adds its own for app-3.
        fake_.answer("POST", kClicks1, QuorixFakeService::json(204, {}));
    }

    // Never loaded: the four placeholders, disabled, read as one element, while the first
    // refresh runs too.
    void placeholdersUntilTheFirstAnswer()
    {
        // A stalled answer never comes, so the first refresh stays running for the rest of the
        // test.
        QuorixFakeService::Answer stall;
        stall.stall = true;
        fake_.answer("GET", PromoTest::appsPath, stall);
        PromoTest::Model m(fake_, *dir_);
        auto v = view(*m.model);
        // With no cache the view already shows placeholders before it is shown and before any
        // request.
        QCOMPARE(v->state(), State::placeholders);
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        // Waiting for isLoading proves the refresh began, so the checks below cover the loading
        // phase, not only the time before it.
        QTRY_VERIFY_WITH_TIMEOUT(m.model->isLoading(), PromoTest::wait);
        QCOMPARE(v->state(), State::placeholders);
        QCOMPARE(v->placeholderCards().size(), OurAppsView::placeholderCount);
        QVERIFY(!v->placeholderGrid()->isEnabled());
        QCOMPARE(v->placeholderGrid()->accessibleName(), QStringLiteral("Loading Our Apps"));
        // Placeholder cards carry made-up apps numbered from zero, each with two buttons like a
        // real card.
        QCOMPARE(v->placeholderCards().first()->app().id, QStringLiteral("placeholder-0"));
        QCOMPARE(v->placeholderCards().first()->buttons().size(), 2);
    }

    // Whatever the model last said, in the order the screen decides.
    void statesFromTheModel_data()
    {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("cards");
        // A cached empty list followed by a 500 answer reads as unavailable, not empty. A cached
        // non-empty list survives a 503 and stays on screen.
        QTest::newRow("list") << QByteArray() << 200 << PromoTest::listOf({kPexora, kOther}) << State::list << 2;
        QTest::newRow("empty") << QByteArray() << 200 << PromoTest::listOf({}) << State::empty << 0;
        QTest::newRow("empty list, then a failure") << cacheOf({}) << 500 << QByteArray("{}") << State::unavailable << 0;
        QTest::newRow("never loaded, failed") << QByteArray() << 500 << QByteArray("{}") << State::unavailable << 0;
        QTest::newRow("cached list stays after a failure") << cacheOf({kOther}) << 503 << QByteArray("{}") << State::list << 1;
    }
    void statesFromTheModel()
    {
        QFETCH(QByteArray, cache);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(State, state);
        QFETCH(int, cards);
        fake_.answer("GET", PromoTest::appsPath, appsAnswer(status, body));
        PromoTest::Model m(fake_, *dir_, cache);
        auto v = view(*m.model);
        showAndSettle(*v, *m.model);
        QCOMPARE(v->state(), state);
        // Cards are only checked in the list state; the first card must hold the model's first
        // visible app.
        if (state == State::list) {
            QCOMPARE(v->cards().size(), cards);
            QCOMPARE(v->cards().first()->app(), m.model->visibleApps().first());
        }
    }

    // A cached list stays on screen while a refresh runs, and the answer replaces it.
    void cachedListWhileRefreshing()
    {
        // A held answer waits inside the service until releaseHeld(), keeping the refresh open
        // without failing it.
        QuorixFakeService::Answer held = appsAnswer(200, PromoTest::listOf({kPexora, kOther}));
        held.hold = true;
        fake_.answer("GET", PromoTest::appsPath, held);
        PromoTest::Model m(fake_, *dir_, cacheOf({kOther}));
        auto v = view(*m.model);
        QSignalSpy received(&fake_, &QuorixFakeService::requestReceived);
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        // Waiting for the request makes sure the refresh is in flight before the checks below.
        QVERIFY(received.wait(PromoTest::wait));
        QVERIFY(m.model->isLoading());
        // While the refresh runs, showsPlaceholders() is true even though state() still reports
        // the cached one-card list.
        QVERIFY(v->showsPlaceholders());
        QCOMPARE(v->state(), State::list);
        QCOMPARE(v->cards().size(), 1);
        QCOMPARE(v->cards().first()->app().id, QStringLiteral("app-2"));
        QSignalSpy ended(m.model.get(), &PromoModel::refreshEnded);
        // Exactly one request was held: the single GET this view's refresh made.
        QCOMPARE(fake_.releaseHeld(), 1);
        QVERIFY(ended.wait(PromoTest::wait));
        QCOMPARE(v->state(), State::list);
        QCOMPARE(v->cards().size(), 2);
    }

    // Assistive technologies read the placeholder grid as one element and none of its cards.
    void placeholderGridIsOneElement()
    {
        QuorixFakeService::Answer stall;
        stall.stall = true;
        fake_.answer("GET", PromoTest::appsPath, stall);
        PromoTest::Model m(fake_, *dir_);
        auto v = view(*m.model);
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QCOMPARE(v->state(), State::placeholders);
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(v->placeholderGrid());
        QVERIFY(grid);
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Loading Our Apps"));
        // No way into the grid reaches a card: not by count, by index, by an existing card's
        // interface, nor by a hit test at its centre.
        QCOMPARE(grid->childCount(), 0);
        QCOMPARE(grid->child(0), nullptr);
        QCOMPARE(grid->indexOfChild(QAccessible::queryAccessibleInterface(v->placeholderCards().first())), -1);
        QCOMPARE(grid->childAt(grid->rect().center().x(), grid->rect().center().y()), nullptr);
    }

    // Only the running application's own card carries the badge; letter case counts.
    void thisAppBadge()
    {
        fake_.answer("GET", PromoTest::appsPath, appsAnswer(200, PromoTest::listOf({kPexora, kOther})));
        PromoTest::Model m(fake_, *dir_);
        // Three IDs: the matching one, an empty string and none at all. Only the first gives
        // kPexora's card the badge, and kOther's upper-case ID never matches.
        for (const std::optional<QString> &id : {std::optional<QString>(QStringLiteral("com.vornel.pexora")),
                                                 std::optional<QString>(QString()), std::optional<QString>()}) {
            // Each pass builds a new view on the same model and waits again for the refresh its
            // showing starts.
            auto v = view(*m.model, AppPlatform::mac, id);
            showAndSettle(*v, *m.model);
            QCOMPARE(v->cards().size(), 2);
            QCOMPARE(v->cards()[0]->showsBadge(), id && !id->isEmpty());
            QVERIFY(!v->cards()[1]->showsBadge());
        }
    }

    // "Try Again" shows the placeholders while its refresh runs, then what the answer says.
    void tryAgain()
    {
        // Two GET answers are queued: the first refresh gets the 500, the retry gets the list.
        fake_.answer("GET", PromoTest::appsPath, appsAnswer(500, "{}"));
        fake_.answer("GET", PromoTest::appsPath, appsAnswer(200, PromoTest::listOf({kOther})));
        PromoTest::Model m(fake_, *dir_);
        auto v = view(*m.model);
        showAndSettle(*v, *m.model);
        QCOMPARE(v->state(), State::unavailable);
        QSignalSpy ended(m.model.get(), &PromoModel::refreshEnded);
        QTest::mouseClick(v->tryAgainButton(), Qt::LeftButton, {}, v->tryAgainButton()->rect().center());
        // The refresh starts with the press, so the placeholders show before any answer.
        QCOMPARE(v->state(), State::placeholders);
        QVERIFY(ended.wait(PromoTest::wait));
        QCOMPARE(v->state(), State::list);
        QCOMPARE(v->cards().size(), 1);
    }

    // What a press does, and which presses are reported: only those that opened something.
    void presses_data()
    {
        // handled lists the schemes the opener accepts. asked is every link tried, in order. sheet
        // says whether a QR code sheet ends up shown. taps is the number of click reports. notice
        // is the card's line, empty when there is none.
        QTest::addColumn<AppPlatform>("platform");
        QTest::addColumn<OurAppDestination>("destination");
        QTest::addColumn<QStringList>("handled");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<int>("taps");
        QTest::addColumn<QString>("notice");
        const QString store = QStringLiteral("https://apps.apple.com/app/pexora/id1234");
        // The Mac store link is the https store link with its scheme swapped; the tvOS one keeps
        // only the app's ID, so ".../app/pexora/id1234" becomes ".../app/id1234".
        const QString macStore = QStringLiteral("macappstore://apps.apple.com/app/pexora/id1234");
        const QString tvStore = QStringLiteral("com.apple.TVAppStore://apps.apple.com/app/id1234");
        const QString web = QStringLiteral("No program on this computer opens web links.");
        QTest::newRow("mac store opens") << AppPlatform::mac << OurAppDestination::appStore
                                         << QStringList{"macappstore"} << QStringList{macStore} << false << 1 << QString();
        // On a Mac a refused store scheme falls back to the https link; the tap counts only when
        // that fallback opens.
        QTest::newRow("mac store refused, fallback opens") << AppPlatform::mac << OurAppDestination::appStore
                                                           << QStringList{"https"} << QStringList{macStore, store}
                                                           << false << 1 << QString();
        QTest::newRow("mac store and fallback refused") << AppPlatform::mac << OurAppDestination::appStore
                                                        << QStringList{} << QStringList{macStore, store} << false << 0
                                                        << web;
        QTest::newRow("nothing takes it") << AppPlatform::mac << OurAppDestination::website << QStringList{}
                                          << QStringList{"https://www.vornel.com/pexora"} << false << 0 << web;
        QTest::newRow("tv store opens") << AppPlatform::appleTV << OurAppDestination::appStore
                                        << QStringList{"com.apple.TVAppStore"} << QStringList{tvStore} << false << 1
                                        << QString();
        // On Apple TV a refused store scheme shows the QR code instead of trying https, and no tap
        // is counted.
        QTest::newRow("tv store refused shows the code") << AppPlatform::appleTV << OurAppDestination::appStore
                                                         << QStringList{"https"} << QStringList{tvStore} << true << 0
                                                         << QString();
        // A website button on Apple TV opens nothing on this computer: the opener is never asked
        // and the code sheet shows at once.
        QTest::newRow("code only") << AppPlatform::appleTV << OurAppDestination::website << QStringList{"https"}
                                   << QStringList{} << true << 0 << QString();
    }
    void presses()
    {
        QFETCH(AppPlatform, platform);
        QFETCH(OurAppDestination, destination);
        QFETCH(QStringList, handled);
        QFETCH(QStringList, asked);
        QFETCH(bool, sheet);
        QFETCH(int, taps);
        QFETCH(QString, notice);
        fake_.answer("GET", PromoTest::appsPath, appsAnswer(200, PromoTest::listOf({kPexora})));
        // Set before the view exists, so the very first press meets these schemes.
        opener_.handledSchemes = QSet<QString>(handled.begin(), handled.end());
        PromoTest::Model m(fake_, *dir_);
        auto v = view(*m.model, platform);
        showAndSettle(*v, *m.model);
        OurAppRow *card = v->cards().value(0);
        QVERIFY(card);
        PXButton *button = nullptr;
        // actions() and buttons() run in the same order, so the index of the matching action picks
        // its button.
        for (qsizetype i = 0; i < card->actions().size(); ++i) {
            if (card->actions()[i].destination == destination)
                button = card->buttons()[i];
        }
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(opener_.asked, asked, PromoTest::wait);
        QTRY_COMPARE_WITH_TIMEOUT(taps_(), taps, PromoTest::wait);
        // Time for a report that should not come.
        QTest::qWait(300);
        QCOMPARE(taps_(), taps);
        QCOMPARE(bool(v->codeSheet()), sheet);
        QCOMPARE(v->shownCode().has_value(), sheet);
        QCOMPARE(card->noticeText().value_or(QString()), notice);
        if (sheet) {
            // The code carries the app's click link with the running app's bundle ID set on it by
            // OurApps::settingFrom; without a click link it is the plain link.
            const PromotedApp app = m.model->apps().first();
            // The image carries the counting link with this application's name, and the text says so.
            const QuorixLink url = *app.link(destination);
            const QuorixLink code = app.clickLink(destination)
                ? OurApps::settingFrom(QStringLiteral("com.vornel.pexora"), *app.clickLink(destination))
                : url;
            QCOMPARE(*v->shownCode(), (ShownCode{QStringLiteral("Pexora"), destination, code, url}));
            QCOMPARE(v->codeSheet()->linkText(), code.text());
            // Closing the sheet must clear shownCode(), or the next press could see a stale code.
            v->codeSheet()->reject();
            QTRY_VERIFY(!v->shownCode());
        }
    }

    // A mail link reaches the mail program with its first address, subject and body only. When
    // nothing opens it the card says so in one line, no tap is counted, and the next press that
    // opens clears the line and counts once.
    void mailLinks()
    {
        fake_.answer("GET", PromoTest::appsPath, appsAnswer(200, PromoTest::listOf({kMail})));
        // The Mail app's clicks go to its own path, which init() does not answer.
        fake_.answer("POST", kClicks3, QuorixFakeService::json(204, {}));
        PromoTest::Model m(fake_, *dir_);
        auto v = view(*m.model);
        showAndSettle(*v, *m.model);
        OurAppRow *card = v->cards().value(0);
        QVERIFY(card);
        // kMail has only a website link, so its card has one button.
        QCOMPARE(card->buttons().size(), 1);
        PXButton *button = card->buttons().first();
        const QString trimmed = QStringLiteral("mailto:hello@vornel.com?subject=Hello&body=Hi%20there");
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(opener_.asked, QStringList{trimmed}, PromoTest::wait);
        QTRY_COMPARE_WITH_TIMEOUT(card->noticeText(),
                                  std::optional<QString>(QStringLiteral("No program on this computer opens mail links.")),
                                  PromoTest::wait);
        // The notice fits on one line of the card.
        QVERIFY(card->noticeText()->size() < 60);

        // From now on mailto opens, so the second press succeeds.
        opener_.handledSchemes = {QStringLiteral("mailto")};
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // The notice is cleared as soon as the press happens, before the opener answers.
        QCOMPARE(card->noticeText(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(taps(kClicks3), 1, PromoTest::wait);
        QTest::qWait(300);
        QCOMPARE(taps(kClicks3), 1);
        // The second press asked for the same trimmed link; both presses were tried, only the
        // second counted.
        QCOMPARE(opener_.asked, (QStringList{trimmed, trimmed}));
        QCOMPARE(card->noticeText(), std::nullopt);
    }

    // Web and mail links go straight to the desktop; only the store schemes ask first whether a
    // program takes them, so that the https fallback can step in.
    void desktopOpener_data()
    {
        QTest::addColumn<QString>("link");
        // knowsHandler is whether the fake xdg-mime prints a handler. launches is what the
        // launcher reports. handled is the answer open() must give. asked is whether xdg-mime was
        // run at all.
        QTest::addColumn<bool>("knowsHandler");
        QTest::addColumn<bool>("launches");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<bool>("asked");
        // https and mailto skip the query and go straight to the launcher, whose result becomes
        // the answer.
        QTest::newRow("https without a registered handler") << "https://www.vornel.com/" << false << true << true << false;
        QTest::newRow("mailto without a registered handler") << "mailto:hello@vornel.com" << false << true << true << false;
        QTest::newRow("https the desktop cannot open") << "https://www.vornel.com/" << true << false << false << false;
        QTest::newRow("store scheme with a handler") << "macappstore://apps.apple.com/app/id1" << true << true << true << true;
        QTest::newRow("store scheme without one") << "macappstore://apps.apple.com/app/id1" << false << true << false << true;
        // A link of an unusable scheme is neither queried nor launched, and the answer is false.
        QTest::newRow("unusable link") << "javascript:alert(1)" << true << true << false << false;
    }
    void desktopOpener()
    {
        QFETCH(QString, link);
        QFETCH(bool, knowsHandler);
        QFETCH(bool, launches);
        QFETCH(bool, handled);
        QFETCH(bool, asked);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("asked.log"));
        const QString script = dir.filePath(QStringLiteral("xdg-mime"));
        // An empty answer makes the script print nothing, which the opener must read as no
        // handler.
        QVERIFY(writeTool(script, log, knowsHandler ? QByteArray("handler.desktop") : QByteArray()));
        DesktopLinkOpener opener;
        opener.setQueryProgram(script);
        QList<QUrl> launched;
        // The launcher records the link and reports its result on a later event-loop turn, so
        // open() must wait for it rather than answer at once.
        opener.setLauncher([&launched, launches](const QUrl &url, LinkOpener::Handled done) {
            launched.append(url);
            QTimer::singleShot(0, [done, launches] { done(launches); });
        });
        std::optional<bool> answer;
        opener.open(*QuorixLink::parse(link), [&answer](bool h) { answer = h; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), PromoTest::wait);
        QCOMPARE(*answer, handled);
        QCOMPARE(!linesOf(log).isEmpty(), asked);
        // Example: the macappstore link with a known handler is asked and launched; without one it
        // is asked but not launched; the javascript link is neither.
        const bool reachesDesktop = link.startsWith(QLatin1String("https")) || link.startsWith(QLatin1String("mailto"))
            || (asked && knowsHandler);
        QCOMPARE(launched, reachesDesktop ? QList<QUrl>{QUrl(link)} : QList<QUrl>{});

        // Without the program no store scheme has a handler.
        opener.setQueryProgram(dir.filePath(QStringLiteral("missing")));
        answer.reset();
        opener.open(*QuorixLink::parse(QStringLiteral("macappstore://apps.apple.com/app/id1")),
                    [&answer](bool h) { answer = h; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), PromoTest::wait);
        QCOMPARE(*answer, false);
    }

    // On a desktop that knows its browser only through xdg-open's own fallbacks (no handler
    // registered for https), a press on a web button reaches xdg-open with the link, and xdg-open's
    // exit status decides: a program took it (0, or still running with a browser in the
    // foreground) and the tap counts once; nothing did (3: no program, 4: it failed) and the card
    // says so and nothing counts. The desktop's tools here are scripts that note what they are
    // asked; no handler is asked for first.
    void webLinkThroughXdgOpen_data() { PXDesktopOpenerTest::addAnswerRows(); }
    // The real DesktopLinkOpener runs here, not opener_, and reaches the fake xdg-open through
    // PATH.
    void webLinkThroughXdgOpen()
    {
        QFETCH(int, exitStatus);
        QFETCH(bool, opened);
        PXFakeXdgOpen xdgOpen(exitStatus);
        QVERIFY(xdgOpen.isReady());
        // Patience is fitted to the exit status being tested; init() puts the default back for the
        // next test.
        PXDesktopOpenerTest::setPatienceFor(exitStatus);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("tools.log"));
        // A logging xdg-mime goes first on PATH, so any handler query would be noted; the check
        // near the end expects none.
        QVERIFY(writeTool(dir.filePath(QStringLiteral("xdg-mime")), log, {}));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + path);
        fake_.answer("GET", PromoTest::appsPath, appsAnswer(200, PromoTest::listOf({kPexora})));
        PromoTest::Model m(fake_, *dir_);
        DesktopLinkOpener opener;
        OurAppsView v(m.model.get(), QStringLiteral("com.vornel.pexora"), AppPlatform::mac, nullptr, &opener, icons_.get());
        v.resize(900, 700);
        showAndSettle(v, *m.model);
        OurAppRow *card = v.cards().value(0);
        QVERIFY(card);
        // On a Mac kPexora's last button is its website, which the next line checks.
        PXButton *website = card->buttons().last();
        QCOMPARE(card->actions().last().destination, OurAppDestination::website);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(website, Qt::LeftButton, {}, website->rect().center());
        // The clock lets waitForAnswer check both that an answer came and when it came for this
        // exit status.
        QVERIFY(PXDesktopOpenerTest::waitForAnswer(exitStatus, clock, PromoTest::wait));
        QCOMPARE(xdgOpen.links(), QStringList{"https://www.vornel.com/pexora"});
        if (opened) {
            QTRY_COMPARE_WITH_TIMEOUT(taps(), 1, PromoTest::wait);
            QCOMPARE(card->noticeText(), std::nullopt);
        } else {
            QCOMPARE(card->noticeText(),
                     std::optional<QString>(QStringLiteral("No program on this computer opens web links.")));
        }
        QTest::qWait(300);
        QCOMPARE(taps(), opened ? 1 : 0);
        QCOMPARE(linesOf(log), QStringList{});
        // Ends a fake xdg-open that is still running and waits until no opener process is left, so
        // none outlives this test.
        xdgOpen.endRunning();
        QTRY_COMPARE_WITH_TIMEOUT(DesktopOpener::runningCount(), 0, PromoTest::wait);
        // PATH goes back as it was for the tests after this one.
        qputenv("PATH", path);
    }

    void otherAppsViewIsTheScreen()
    {
        fake_.answer("GET", PromoTest::appsPath, appsAnswer(200, PromoTest::listOf({kPexora, kOther})));
        PromoTest::Model m(fake_, *dir_);
        // Both screens use one model, so showing both must not start two refreshes.
        OtherAppsView other(m.model.get());
        auto own = view(*m.model);
        QSignalSpy ended(m.model.get(), &PromoModel::refreshEnded);
        other.show();
        own->show();
        QVERIFY(ended.wait(PromoTest::wait));
        // Extra time in which a second GET would have arrived had either screen started its own
        // refresh.
        QTest::qWait(100);
        // Both screens shared one refresh and show the same list.
        int gets = 0;
        for (const QuorixFakeService::Request &r : fake_.requests())
            gets += r.method == "GET";
        QCOMPARE(gets, 1);
        QCOMPARE(other.screen()->cards().size(), 2);
        QCOMPARE(own->cards().size(), 2);
    }

private:
    // The same count as taps() for app-1's path.
    int taps_() const { return taps(); }
};

// QTEST_MAIN supplies main() and the application; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(tst_OurAppsView)
#include "tst_OurAppsView.moc"
