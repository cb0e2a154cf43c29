#pragma once

#include "QuorixAccount/AccountStore.h"
#include "QuorixAccount/AppleSignInTypes.h"
#include "QuorixAccount/BrowserSession.h"
#include "QuorixAccount/CheckInClock.h"
#include "QuorixAccount/NativeAppleSignIn.h"
#include "QuorixCore/AccountSummary.h"
#include "QuorixCore/CheckInResponse.h"
#include "QuorixCore/DeviceDescription.h"
#include "QuorixCore/QuorixLink.h"
#include "QuorixCore/ServiceStatus.h"
#include "QuorixCore/StoredAccount.h"
#include "QuorixTransport/QuorixClient.h"

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class NetworkConnectivity;
class QuorixCall;
class QWindow;

// The framework's one account and service-state model: the signed-in account, the service's status
// for the running build, what the model is busy with and the one notice to show. It restores the
// stored account and the cached status at launch, writes every account change back to its store
// and checks in with the service in a loop. Main thread only; every change signal fires only when
// its value changed.
class AccountModel : public QObject
{
    Q_OBJECT
public:
    enum class Activity { idle, signingIn, signingOut, deleting };

    // What the store said of the keychain itself, when it said that no account can be kept beyond
    // this run: then nothing was ever read, and the screens say why in place of a notice.
    enum class KeychainState {
        usable,
        // No keychain service runs at all.
        missing,
        // The keyring did not answer in time.
        notAnswering,
        // The keyring stayed locked, or none could be made.
        locked,
    };
    // The state a keychain status tells of; none for a status that says nothing of the keychain as
    // a whole (an item that exists and could not be read is one such).
    static std::optional<KeychainState> keychainStateFor(KeychainStatus status);

    // The one alert of the model.
    struct Notice {
        QString title;
        QString text;
        bool operator==(const Notice &) const = default;
    };

    // The two user-defaults keys of the model.
    struct Storage {
        QString snapshotKey;
        QString suppressAccountRestoreKey;
        static Storage withPrefix(const QString &prefix);
        bool operator==(const Storage &) const = default;
    };

    // The keychain services of the model.
    struct KeychainServices {
        QString account;
        static KeychainServices withPrefix(const QString &prefix);
        bool operator==(const KeychainServices &) const = default;
    };

    // What Apple reports for a user id, or why it could not be asked.
    using CredentialStateResult = std::variant<AppleCredentialState, SignInSessionError>;
    using AppleCredentialStateOperation =
        std::function<void(const QString &userID, std::function<void(CredentialStateResult)> done)>;
    using OpenBrowserOperation = std::function<void(const QUrl &link, const QString &callbackScheme, QWindow *anchor,
                                                    std::function<void(BrowserSession::Result)> done)>;
    using AuthorizeAppleOperation = std::function<void(const AppleIDRequest &request, QWindow *anchor,
                                                       std::function<void(NativeAppleSignIn::Result)> done)>;

    // The parts of the model a caller may leave to their defaults.
    struct Options {
        // Default: the device identity for the client identity's bundle id.
        std::optional<DeviceDescription> device;
        // Default: no monitor, and the model counts as always online.
        std::shared_ptr<NetworkConnectivity> connectivity;
        // Default: the main bundle's display name, else its name, else "this app".
        std::optional<QString> appName;
        // Default by distribution channel: direct builds answer authorized; others ask the
        // platform, which on this system reports itself unavailable.
        AppleCredentialStateOperation appleCredentialState;
        // Default: a BrowserSession from its default factory.
        OpenBrowserOperation openBrowser;
        // Default: NativeAppleSignIn::create for the window.
        AuthorizeAppleOperation authorizeApple;
        // Default: the boot-time clock (suspend included) and its timer.
        CheckInClock::Now clock;
        CheckInClock::Sleep loopSleep;
    };

    static const Notice &storageFailureNotice();
    // The notice of a stored account that could not be read at launch (the item is left in place).
    static Notice loadFailureNotice(const QString &appName);
    static QString defaultAppName();

    // Restores the account (or removes it when an earlier change was never saved) and the cached
    // status, then logs the launch state. Starts nothing.
    AccountModel(QuorixClient client, std::shared_ptr<AccountStore> store, std::shared_ptr<QSettings> defaults,
                 Storage storage, Options options = {}, QObject *parent = nullptr);
    ~AccountModel() override;

    const QuorixClient &client() const { return m_client; }
    const DeviceDescription &device() const { return m_device; }
    const Storage &storage() const { return m_storage; }
    const QString &appName() const { return m_appName; }
    QSettings &defaults() const { return *m_defaults; }

    const std::optional<ServiceStatus> &status() const { return m_status; }
    bool statusIsProvisional() const { return m_statusIsProvisional; }
    const std::optional<StoredAccount> &account() const { return m_account; }
    Activity activity() const { return m_activity; }
    bool isCheckingIn() const { return m_isCheckingIn; }
    bool isOnline() const { return m_isOnline; }
    const std::optional<Notice> &notice() const { return m_notice; }
    // Changes with keychainStateChanged; usable again after a save the store accepted.
    KeychainState keychainState() const { return m_keychainState; }
    // Whether the store reported that no keychain service runs at all.
    bool keychainMissing() const { return m_keychainState == KeychainState::missing; }
    std::uint64_t sessionGeneration() const { return m_sessionGeneration; }
    const std::optional<QString> &expiredSessionToken() const { return m_expiredSessionToken; }
    const std::optional<QString> &checkInToken() const { return m_checkInToken; }
    // Whether a loop was started and not stopped (it may have ended; an online report restarts it).
    bool hasCheckInLoop() const { return m_loopStarted; }

    bool isSignedIn() const;
    bool needsSignInAgain() const;
    bool isBusy() const { return m_activity != Activity::idle; }
    bool isDirectDistribution() const;
    bool isProductionRelease() const;
    // Whether any service answer can come at all: false when the build has no service configured.
    bool isServiceConfigured() const;
    // Whether an account can be had with this build: a service is configured and its known status
    // does not say that accounts are not set up for it. A status not known yet counts as set up.
    bool isAccountConfigured() const;

    void setNotice(std::optional<Notice> notice);
    void showNotice(const QString &title, const QString &text);
    void setActivity(Activity activity);

    // Replaces the stored account (none removes it). True when the store accepted the change; the
    // in-memory account changes either way.
    bool persist(const std::optional<StoredAccount> &account);

    // Begins connectivity monitoring and the check-in loop; later calls do nothing.
    void start();
    // A connectivity report, on the main thread (the monitor's handler brings it here).
    void connectivityChanged(bool online);
    void restartCheckInLoop();
    // Ends the loop, the check-in in flight and monitoring.
    void stop();

    // One check-in, joined by concurrent callers of the same session. `done` gets true when a
    // service answer was applied; it may run inside this call when the check-in cannot start.
    void checkIn(std::chrono::nanoseconds minimumInterval, std::function<void(bool)> done = {});
    // A check-in whose result nobody waits for.
    void refreshOnActivation();
    // Empties the token of the account whose session the service reported over.
    void handleExpiredSession(const QString &token);
    // The support summary lines.
    QStringList describeState() const;

    // Whether `token` still names the model's session: the account's token, or, while the session
    // is expired, the token that expired.
    bool isCurrentSession(const QString &token) const;
    // Forgets the account at once and, when online, revokes its session on the service in the
    // background; never waits for the network.
    void signOut();
    // Asks the service to delete the account and forgets it once the service agreed; the outcome
    // is told through the notice.
    void deleteAccount();
    // The background revocations still running.
    std::size_t signOutTaskCount() const { return m_signOutTasks.size(); }

    // A web Sign in with Apple in the person's browser; `done` runs once the attempt has ended
    // (at once when the model is busy). The browser session ends an attempt the person cancels
    // or never finishes, so the model always returns to idle.
    void signInOnTheWeb(QWindow *anchor = nullptr, std::function<void()> done = {});
    // Whether the service takes support uploads from this version: its status says, and while no
    // status is known it is taken as yes. Changes with statusChanged.
    bool supportUploadsEnabled() const;
    // Uploads a support archive with the description, the reply address (empty for none) and an
    // optional category; the bearer token goes along only while signed in. The caller owns the
    // call; its value is the DiagnosticReceipt, its errors come unchanged from the client.
    QuorixCall *sendDiagnostics(const QString &archivePath, const QString &description, const QString &email,
                                const std::optional<QString> &category = std::nullopt);
    // Ends the running sign-in (web or native) as the person's closing of the sheet: no notice,
    // back to idle, its `done` runs. An attempt still running after the sign-in timeout ends the
    // same way, so the model never stays signing in.
    void cancelSignIn();
    static constexpr std::chrono::milliseconds defaultSignInTimeout{std::chrono::minutes(11)};
    void setSignInTimeout(std::chrono::milliseconds timeout) { m_signInTimeout = timeout; }

    // Native Sign in with Apple. prepareAppleRequest begins an attempt (idle and online only) and
    // fills the request with the scopes, the nonce's hash and the state; false when none began.
    bool prepareAppleRequest(AppleIDRequest &request);
    // Prepares a request, runs the authoriser for the window and completes with its answer; `done`
    // runs once the attempt has ended (at once when none began).
    void signInWithApple(QWindow *anchor = nullptr, std::function<void()> done = {});
    // Checks the authoriser's answer against the pending attempt and trades it for a session.
    void completeAppleSignIn(const NativeAppleSignIn::Result &result, std::function<void()> done = {});
    void endNativeSignIn();
    // Asks Apple whether the signed-in Apple ID still authorises this application; forgets the
    // account (and ends its session on the service) when Apple reports it revoked.
    void verifyAppleCredential(std::function<void()> done = {});
    bool hasPendingNativeSignIn() const { return m_nativeSignInGeneration.has_value(); }
    // Stores the account of a session the service granted and forgets any expired session.
    void adoptSignIn(const AccountSummary &summary, const QString &token, const QString &appleUserID);

    // Replaces the loop's wait (tests); a running loop keeps the one it captured.
    void setLoopSleep(CheckInClock::Sleep sleep);

    const AppleCredentialStateOperation &appleCredentialState() const { return m_appleCredentialState; }
    const OpenBrowserOperation &openBrowser() const { return m_openBrowser; }
    const AuthorizeAppleOperation &authorizeApple() const { return m_authorizeApple; }

Q_SIGNALS:
    void statusChanged();
    void accountChanged();
    void activityChanged();
    void isCheckingInChanged();
    void isOnlineChanged();
    void noticeChanged();
    void keychainStateChanged();

private:
    struct CheckInRun;

    void restoreAccount();
    void restoreSnapshot();
    void setStatus(std::optional<ServiceStatus> status, bool provisional);
    void setAccount(std::optional<StoredAccount> account);
    void setIsCheckingIn(bool value);
    void setIsOnline(bool value);
    void setSuppressRestore(bool value);
    void setKeychainState(KeychainState value);
    std::optional<QString> currentToken() const;

    void loopTurn(std::uint64_t loop, int failures, CheckInClock::Sleep sleep);
    void startRun(std::chrono::nanoseconds minimumInterval, std::function<void(bool)> done);
    void finishRun(bool result);
    bool applyCheckIn(const CheckInResponse &answer);
    void applySummary(const AccountSummary &summary, const std::optional<QString> &token);
    void storeSnapshot(const ServiceStatus &status);
    void revokeInBackground(const QString &token);
    template <typename Error>
    void failNativeSignIn(const Error &error);
    struct WebAttempt;
    void openWebSignIn(std::shared_ptr<WebAttempt> attempt, const QuorixLink &authorizeLink);
    void completeWebSignIn(std::shared_ptr<WebAttempt> attempt, const QString &callback);
    std::uint64_t beginSignIn();
    bool isSignInRunning(std::uint64_t serial) const;
    void endSignIn();
    void abandonSignIn(const QString &reason);
    template <typename Error>
    void failWebSignIn(const Error &error, const std::shared_ptr<WebAttempt> &attempt);
    void finishDeletion(const QString &token, const std::optional<QuorixError> &failure);

    QuorixClient m_client;
    std::shared_ptr<AccountStore> m_store;
    std::shared_ptr<QSettings> m_defaults;
    Storage m_storage;
    QString m_appName;
    std::shared_ptr<NetworkConnectivity> m_connectivity;
    AppleCredentialStateOperation m_appleCredentialState;
    OpenBrowserOperation m_openBrowser;
    AuthorizeAppleOperation m_authorizeApple;
    DeviceDescription m_device;
    CheckInClock::Now m_clock;
    CheckInClock::Sleep m_loopSleep;

    std::optional<ServiceStatus> m_status;
    bool m_statusIsProvisional = false;
    std::optional<StoredAccount> m_account;
    Activity m_activity = Activity::idle;
    bool m_isCheckingIn = false;
    bool m_isOnline = false;
    std::optional<Notice> m_notice;
    KeychainState m_keychainState = KeychainState::usable;
    std::uint64_t m_sessionGeneration = 0;
    std::optional<QString> m_expiredSessionToken;

    // The running sign-in: the serial names it, and every end moves it on, so the callbacks of an
    // ended attempt find themselves replaced and stop.
    std::uint64_t m_signInSerial = 0;
    std::function<void()> m_signInDone;
    QPointer<QuorixCall> m_signInCall;
    std::chrono::milliseconds m_signInTimeout = defaultSignInTimeout;

    // The pending native attempt: set together, cleared together.
    std::optional<QString> m_pendingNonce;
    std::optional<QString> m_pendingState;
    std::optional<std::uint64_t> m_nativeSignInGeneration;

    // Background revocations by id; each entry lives until its request ended or stop() cancels it.
    std::map<QUuid, QPointer<QuorixCall>> m_signOutTasks;

    // The loop: a generation number names the running one, so a cancelled loop's callbacks find
    // themselves replaced and end.
    bool m_loopStarted = false;
    std::uint64_t m_loopGeneration = 0;
    std::unique_ptr<CheckInClock::Wait> m_loopWait;

    // The check-in in flight.
    std::unique_ptr<CheckInRun> m_run;
    std::optional<QString> m_checkInToken;
    std::optional<std::chrono::nanoseconds> m_lastCheckInEnded;
};
