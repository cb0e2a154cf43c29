// The account screen saved as screenshots, for looking at:
// `accountshots --out DIR [--size WxH]
//  [--state signedout,signedin,verify,notice,offline,ourapps,nokeychain,keyringsilent,keyringlocked,noservice,
//   noservicesaved,nobrowser]`.
// The real account model checks in with the fake HTTPS service on loopback, which answers for
// each state (a valid session with the account's name and e-mail, or none); the keychain is in
// memory. "noservice" is a build without a service, "noservicesaved" the same with an account
// kept from a build that had one. "nobrowser" is a web sign-in on a desktop whose xdg-open finds no
// program for the link. Run it inside tests/netns-run (under Xvfb for a real window).
#include "AccountUiTestSupport.h"
#include "FakeWebSignIn.h"
#include "PXFakeXdgOpen.h"
#include "PXScreenshotTool.h"
#include "QuorixFakeService.h"

#include "Pexora/account/PXAccountView.h"
#include "Pexora/account/SignInWithAppleViewModel.h"
#include "QuorixAccount/InstanceChannel.h"
#include "QuorixTransport/NetworkTransport.h"
#include "QuorixUI/WebBrowserSession.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTest>

#include <cstdio>
#include <map>

namespace {

struct Shot {
    QString state;
    QByteArray checkIn;
};

QByteArray checkInAnswer(const QString &state)
{
    if (state == QLatin1String("signedin") || state == QLatin1String("ourapps"))
        return R"({"isPrerelease":false,"productionVersion":"1.4","diagnosticsEnabled":true,"accountConfigured":true,)"
               R"("session":"valid","account":{"accountID":"acc-1","email":"mira.vessen@example.com","name":"Mira Tal Vessen"}})";
    return R"({"isPrerelease":true,"productionVersion":"1.4","accountConfigured":true,"session":"none"})";
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    PXScreenshotTool::Options options(
        parser, QStringLiteral("signedout,signedin,verify,notice,offline,ourapps,nokeychain,keyringsilent,keyringlocked,"
                               "noservice,noservicesaved,nobrowser"));
    parser.process(app);
    const QDir out = options.out(parser);
    QSize size = options.size(parser);
    if (size == QSize(1120, 780))
        size = QSize(560, 620); // the settings window

    QuorixFakeService fake;
    if (!fake.start()) {
        std::fprintf(stderr, "fake service: %s\n", qPrintable(fake.errorString()));
        return 1;
    }
    QJsonObject webStart;
    QObject::connect(&fake, &QuorixFakeService::requestReceived, &fake,
                     [&fake, &webStart] { AccountTest::serveWebSignIn(fake, webStart); }, Qt::DirectConnection);
    const QuorixConfiguration configuration{QStringLiteral("pexora"), fake.baseUrl(), QStringLiteral("com.vornel.pexora")};

    int failures = 0;
    for (const QString &state : options.states(parser)) {
        fake.reset();
        fake.answer("GET", "/pexora/v1/apps", QuorixFakeService::json(200, R"({"apps":[]})"));
        fake.answer("POST", "/pexora/v1/devices/check-in", QuorixFakeService::json(200, checkInAnswer(state)));
        // "nokeychain": a desktop without any keyring service; "keyringsilent" and "keyringlocked": a
        // keyring given up for the run (it did not answer, or stayed locked).
        const std::map<QString, KeychainStatus> keychains{
            {QStringLiteral("nokeychain"), KeychainStatusCode::noKeychainService},
            {QStringLiteral("keyringsilent"), KeychainStatusCode::keychainNotAnswering},
            {QStringLiteral("keyringlocked"), KeychainStatusCode::keychainLocked}};
        const auto known = keychains.find(state);
        const std::optional<KeychainStatus> keychain =
            known == keychains.end() ? std::nullopt : std::optional<KeychainStatus>(known->second);
        const bool noService = state.startsWith(QLatin1String("noservice"));
        AccountUiTest::Fixture fixture(QStringLiteral("direct"),
                                       std::make_shared<NetworkTransport>(NetworkTransport::Settings{fake.caCertificates()}),
                                       noService ? AccountUiTest::Fixture::noService() : configuration, keychain);
        fixture.online(state != QLatin1String("offline"));
        if (state == QLatin1String("signedin") || state == QLatin1String("ourapps"))
            fixture.signIn(QStringLiteral("Mira Tal Vessen"), QStringLiteral("mira.vessen@example.com"),
                           QStringLiteral("session-token"));
        if (state == QLatin1String("verify") || state == QLatin1String("offline") ||
            state == QLatin1String("noservicesaved"))
            fixture.signIn(QStringLiteral("Mira Tal Vessen"), QStringLiteral("mira.vessen@example.com"), QString());
        if (state == QLatin1String("notice"))
            fixture.model().showNotice(AccountModel::storageFailureNotice().title, AccountModel::storageFailureNotice().text);

        PXAccountView::Options viewOptions;
        viewOptions.account = fixture.account.get();
        viewOptions.bundle = AccountUiTest::bundle();
        viewOptions.supportMailURL = QUrl(QStringLiteral("mailto:help@example.com?subject=Pexora%20Support%20Inquiry"));
        PXAccountView view(viewOptions);
        view.setWindowTitle(QStringLiteral("Settings"));
        view.resize(size);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) {
            ++failures;
            continue;
        }
        // The screen checks in as it appears; wait for the answer to land.
        if (state != QLatin1String("offline") && !noService &&
            !QTest::qWaitFor([&fixture] { return fixture.model().status().has_value(); }, 10000))
            std::fprintf(stderr, "%s: no check-in answer\n", qPrintable(state));
        if (state == QLatin1String("ourapps"))
            view.setShowOurApps(true);
        if (state == QLatin1String("nobrowser")) {
            // The browser session waits on this process's channel; xdg-open finds nothing.
            QTemporaryDir runtime;
            InstanceChannel channel(InstanceChannel::Config{runtime.filePath(QStringLiteral("pexora"))});
            (void)channel.claim();
            WebBrowserSession::Options browser;
            browser.channel = &channel;
            BrowserSession::setDefaultFactory(WebBrowserSession::factory(browser));
            PXFakeXdgOpen xdgOpen(3);
            view.signInModel().signIn();
            if (!QTest::qWaitFor([&view] { return !view.signInModel().isSigningIn(); }, 20000))
                std::fprintf(stderr, "nobrowser: the sign-in did not end\n");
            BrowserSession::setDefaultFactory({});
        }
        QTest::qWait(600);
        const QString file = out.filePath(QStringLiteral("account-%1.png").arg(state));
        if (!PXScreenshotTool::shoot(view).save(file)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    return failures == 0 ? 0 : 1;
}
