#pragma once

#include "QuorixAccount/AccountModel.h"
#include "QuorixUI/OurAppsView.h"

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BundleInformation;
class NoticeSection;
class PXAccount;
class PXButton;
class PXLabel;
class PXSignInWithAppleButton;
class QScrollArea;
class QStackedWidget;
class SignInWithAppleViewModel;

// The application's account screen: whether Pexora is linked to an Apple Account, sign-in, a new
// verification of an expired sign-in, sign-out with a confirmation, and an About card with the
// version, the device identifier, support mail and, for production releases, the maker's other
// apps on a screen pushed over this one. It keeps no account data of its own: everything comes
// from the account singleton's model and changes through it or the screen's sign-in model. Any
// notice of the model that is not the error of a sign-in started here shows at the top until the
// user dismisses it. Main thread.
class PXAccountView : public QWidget
{
    Q_OBJECT
public:
    enum class AccountState { notSignedIn, signedIn, verificationNeeded };

    struct Options {
        // None: PXAccount::shared().
        PXAccount *account = nullptr;
        // None: the main bundle.
        std::shared_ptr<const BundleInformation> bundle;
        // The support mail link; empty: no Contact Support row.
        QUrl supportMailURL;
        // Hands a link to the desktop and says so when nothing takes it; none: DesktopOpener, silently.
        std::function<void(const QUrl &)> openURL;
    };

    static constexpr int minimumWidth = 460;
    static constexpr int idealWidth = 500;
    static constexpr int maximumContentWidth = 640;
    static constexpr int minimumHeight = 520;
    static constexpr int idealHeight = 680;
    static constexpr int appearanceCheckInSeconds = 60;

    explicit PXAccountView(QWidget *parent = nullptr);
    explicit PXAccountView(Options options, QWidget *parent = nullptr);
    ~PXAccountView() override;

    // Up to two upper-case letters from the first two space-separated words of the name.
    static std::optional<QString> initials(const std::optional<QString> &name);
    // The short version and the build, "?" for each one missing: "2.1 (57)".
    static QString versionText(const BundleInformation &bundle);
    // The account's title: its name, else its e-mail, else "Apple Account".
    static QString accountTitle(const std::optional<QString> &name, const std::optional<QString> &email);
    // What the account card says while the keychain cannot keep an account beyond this run: why
    // (no keyring service, a keyring that did not answer, one that stayed locked); empty while usable.
    static QString keychainText(AccountModel::KeychainState state);
    // The e-mail under a title that is the name.
    static std::optional<QString> secondLine(const std::optional<QString> &name, const std::optional<QString> &email);

    AccountState accountState() const;
    AccountModel &model() const;
    SignInWithAppleViewModel &signInModel() const { return *m_signIn; }

    bool showsOurApps() const { return m_ourApps != nullptr; }
    void setShowOurApps(bool show);
    OurAppsView *ourAppsView() const { return m_ourApps; }

    // Shows the sign-out confirmation; none while closed.
    void confirmSignOut();
    QMessageBox *signOutConfirmation() const { return m_confirmation; }

    // The parts, for tests.
    QWidget *accountCard() const { return m_presentCard; }
    QWidget *signInCard() const { return m_absentCard; }
    PXLabel *titleLabel() const { return m_title; }
    PXLabel *secondLineLabel() const { return m_secondLine; }
    QWidget *avatar() const { return m_avatar; }
    QWidget *stateLabel() const { return m_state; }
    PXButton *verifyButton() const { return m_verify; }
    PXLabel *statusLine() const;
    PXSignInWithAppleButton *signInButton() const { return m_signInButton; }
    QWidget *signInProgress() const { return m_progress; }
    PXButton *signOutButton() const { return m_signOut; }
    // The account card's line about a keychain that cannot keep the account; shown only then.
    QWidget *keychainRow() const { return m_keychainRow; }
    PXLabel *keychainLabel() const { return m_keychainLabel; }
    PXLabel *versionValue() const { return m_version; }
    PXLabel *deviceValue() const { return m_deviceID; }
    PXButton *contactSupportButton() const { return m_contactSupport; }
    PXButton *ourAppsButton() const { return m_ourAppsRow; }
    NoticeSection *noticeSection() const { return m_notice; }
    QWidget *noticeArea() const { return m_noticeArea; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildAccountPage();
    QWidget *buildAccountSection(QWidget *parent);
    QWidget *buildPresentCard(QWidget *parent);
    QWidget *buildAbsentCard(QWidget *parent);
    QWidget *buildAboutSection(QWidget *parent);
    void refresh();
    void refreshStatusLines();
    void runAppearanceTask();

    Options m_options;
    PXAccount *m_account = nullptr;
    std::shared_ptr<const BundleInformation> m_bundle;
    SignInWithAppleViewModel *m_signIn = nullptr;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_accountPage = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_noticeArea = nullptr;
    NoticeSection *m_notice = nullptr;
    QWidget *m_presentCard = nullptr;
    QWidget *m_absentCard = nullptr;
    QWidget *m_avatar = nullptr;
    PXLabel *m_title = nullptr;
    PXLabel *m_secondLine = nullptr;
    QWidget *m_state = nullptr;
    QWidget *m_verifyDivider = nullptr;
    PXButton *m_verify = nullptr;
    PXLabel *m_presentStatusLine = nullptr;
    PXSignInWithAppleButton *m_signInButton = nullptr;
    QWidget *m_progress = nullptr;
    PXLabel *m_absentStatusLine = nullptr;
    PXButton *m_signOut = nullptr;
    QWidget *m_keychainRow = nullptr;
    PXLabel *m_keychainLabel = nullptr;
    PXLabel *m_version = nullptr;
    PXLabel *m_deviceID = nullptr;
    QWidget *m_supportDivider = nullptr;
    PXButton *m_contactSupport = nullptr;
    QWidget *m_ourAppsDivider = nullptr;
    PXButton *m_ourAppsRow = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QWidget> m_ourAppsPage;
    QPointer<OurAppsView> m_ourApps;
    // Names the running appearance task; a newer number (or a hide) makes an older one stop.
    quint64 m_appearance = 0;
    // Which card shows: the account's (true) or the sign-in one; none before the first refresh.
    std::optional<bool> m_presentShown;
};
