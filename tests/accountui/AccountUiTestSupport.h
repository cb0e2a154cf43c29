#pragma once

// The account singleton as the account screens' tests build it: the real account model over a
// keychain in memory (whose writes can be made to fail), settings in a temporary folder, and a
// transport whose requests the test answers by hand (or the fake HTTPS service). Connectivity is
// reported by the test.

#include "AccountTestSupport.h"
#include "FakeKeychain.h"

#include "Pexora/account/PXAccount.h"
#include "QuorixAccount/AccountModel.h"
#include "QuorixCore/DictionaryBundleInformation.h"
#include "QuorixCore/StoredAccount.h"
#include "QuorixDevice/NetworkConnectivity.h"

#include <QSettings>
#include <QTest>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace AccountUiTest {

inline std::shared_ptr<DictionaryBundleInformation> bundle(const QString &channel = QStringLiteral("direct"),
                                                           const QVariant &version = QStringLiteral("1.4"),
                                                           const QVariant &build = QStringLiteral("212"))
{
    QVariantMap info{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.vornel.Pexora")},
                     {QStringLiteral("QuorixDistributionChannel"), channel}};
    if (version.isValid())
        info.insert(QStringLiteral("CFBundleShortVersionString"), version);
    if (build.isValid())
        info.insert(QStringLiteral("CFBundleVersion"), build);
    return std::make_shared<DictionaryBundleInformation>(info);
}

// One account singleton with its doubles; the test drives connectivity and answers requests.
struct Fixture {
    // `keychainStatus`, when given, is what every keychain call answers from the start.
    explicit Fixture(const QString &channel = QStringLiteral("direct"),
                     std::shared_ptr<QuorixTransport> transport = nullptr,
                     std::optional<QuorixConfiguration> configuration = std::nullopt,
                     std::optional<KeychainStatus> keychainStatus = std::nullopt,
                     const std::function<void(QSettings &)> &before = {})
    {
        if (keychainStatus) {
            keychain->copyStatus = keychainStatus;
            keychain->updateStatus = keychainStatus;
            keychain->addStatus = keychainStatus;
            keychain->removeStatus = keychainStatus;
            keychain->listStatus = keychainStatus;
        }
        defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        // What an earlier launch left in the user defaults.
        if (before)
            before(*defaults);
        PXAccount::Environment environment;
        environment.bundle = bundle(channel);
        environment.defaults = defaults;
        environment.keychain = FakeKeychain::callsOf(keychain);
        environment.transport = transport ? transport : held;
        environment.configuration = configuration.value_or(QuorixConfiguration{
            QStringLiteral("pexora"), QUrl(QStringLiteral("https://service.invalid")), QStringLiteral("com.vornel.pexora")});
        environment.modelOptions.device = AccountTest::device();
        connectivity = std::make_shared<NetworkConnectivity>(
            [line = line] { return std::make_unique<AccountTest::ScriptedPathMonitor>(line); });
        connectivity->start([](bool) {});
        environment.connectivity = connectivity;
        account = std::make_unique<PXAccount>(environment);
    }

    // A build without a service, as a plain build is.
    static QuorixConfiguration noService()
    {
        return QuorixConfiguration{QStringLiteral("pexora"), QUrl(), QStringLiteral("com.vornel.pexora")};
    }

    AccountModel &model() const { return account->model(); }
    // The path monitor reports, and the model hears of it as it does from its own monitor.
    void online(bool value) const
    {
        AccountTest::send(line, value);
        account->model().connectivityChanged(value);
    }
    void signIn(const QString &name = QStringLiteral("mira tal vessen"),
                const QString &email = QStringLiteral("mira@example.com"), const QString &token = QStringLiteral("t-1"))
    {
        model().persist(StoredAccount{QStringLiteral("acc-1"), token, QStringLiteral("apple-1"), email, name});
    }
    // One check-in answered with `body`; true when the model applied the answer.
    bool answerCheckIn(const QByteArray &body)
    {
        online(true);
        bool applied = false;
        model().checkIn(std::chrono::seconds(0), [&applied](bool ok) { applied = ok; });
        const size_t before = held->requests.size();
        if (!QTest::qWaitFor([&] { return held->requests.size() > before; }, 10000))
            return false;
        held->reply(200, body);
        return QTest::qWaitFor([&applied] { return applied; }, 10000);
    }
    // Keychain writes fail from now on.
    void failWrites() const
    {
        keychain->addStatus = KeychainStatusCode::serviceFailure;
        keychain->updateStatus = KeychainStatusCode::serviceFailure;
        keychain->removeStatus = KeychainStatusCode::serviceFailure;
    }

    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::shared_ptr<AccountTest::HeldTransport> held = std::make_shared<AccountTest::HeldTransport>();
    std::shared_ptr<AccountTest::ScriptedPathMonitor::Line> line = std::make_shared<AccountTest::ScriptedPathMonitor::Line>();
    std::shared_ptr<NetworkConnectivity> connectivity;
    std::unique_ptr<PXAccount> account;
};

} // namespace AccountUiTest
