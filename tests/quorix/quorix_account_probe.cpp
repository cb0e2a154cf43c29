// A helper process for the keychain tests: what one launch of the application's account model
// makes of the keychain it meets, printed on one line. Tests start it in the environments they
// mean (no session bus, a locked keyring, a stopped daemon), as the device probe.
//
//   quorix_account_probe save
//       stores an account in the keychain: "write=S"
//   quorix_account_probe restore [--device-first]
//       builds the account model, which restores the stored account at launch (after a device
//       identifier kept in the keychain, as on a machine without a machine ID, with
//       --device-first): "keychain=STATE notice=TITLE signedin=BOOL", TITLE "none" without one

#include "AccountTestSupport.h"

#include "QuorixAccount/KeychainAccountStore.h"
#include "QuorixDevice/DeviceIdentity.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

const char *stateName(AccountModel::KeychainState state)
{
    switch (state) {
    case AccountModel::KeychainState::usable:
        return "usable";
    case AccountModel::KeychainState::missing:
        return "missing";
    case AccountModel::KeychainState::notAnswering:
        return "notAnswering";
    case AccountModel::KeychainState::locked:
        return "locked";
    }
    return "?";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    const auto store = std::make_shared<KeychainAccountStore>(QStringLiteral("com.vornel.Quorix.probe.account"),
                                                              QStringLiteral("Account"));

    if (args.size() == 2 && args.at(1) == QLatin1String("save")) {
        const std::optional<KeychainFailure> failure = store->save(AccountTest::account());
        out << "write=" << (failure ? failure->status() : KeychainStatusCode::success) << Qt::endl;
        return 0;
    }
    if ((args.size() == 2 || args.size() == 3) && args.at(1) == QLatin1String("restore")) {
        if (args.size() == 3 && args.at(2) == QLatin1String("--device-first"))
            DeviceIdentity::storedIdentifier(QStringLiteral("com.vornel.Quorix.probe"));
        QTemporaryDir dir;
        const std::unique_ptr<AccountModel> model =
            AccountTest::makeModel(AccountTest::client(std::make_shared<AccountTest::HeldTransport>()), store,
                                   AccountTest::freshDefaults(dir));
        out << "keychain=" << stateName(model->keychainState())
            << " notice=" << (model->notice() ? model->notice()->title : QStringLiteral("none"))
            << " signedin=" << (model->isSignedIn() ? "true" : "false") << Qt::endl;
        return 0;
    }
    QTextStream(stderr) << "usage: quorix_account_probe save | restore [--device-first]" << Qt::endl;
    return 64;
}
