/*
 * Checks AppleWebSignIn's two link checks against tables of accepted and refused links. validate
 * takes the authorize link returned by the service. It must have the exact https host and path, no
 * user info, port or fragment, and a query in which no item repeats and state and nonce carry the
 * expected values; every refusal is QuorixError::invalidResponse. parseCallback takes the app's
 * callback link and sorts it into refused, cancelled or a ticket. Each validate row that parses as
 * a link is also run through QuorixLink::parse, so the string and parsed overloads must agree.
 */
#include "QuorixCore/AppleWebSignIn.h"
#include "QuorixCore/QuorixToken.h"

#include <QTest>

namespace {

const QString state = QStringLiteral("c3RhdGUtc3RhdGUtc3RhdGUtc3RhdGUtc3RhdGUtc3Q");
// The link must carry the lower-case hex digest of the raw nonce, never the raw nonce itself.
const QString nonceHash = QuorixToken::sha256Hex(QStringLiteral("raw-nonce"));

QString authorizeLink(const QString &rest)
{
    // Puts the one accepted authorize address in front of the given query text.
    return QStringLiteral("https://appleid.apple.com/auth/authorize") + rest;
}

} // namespace

const QString scheme = QStringLiteral("com.vornel.pexora");
const QString ticket = QStringLiteral("dGlja2V0LXRpY2tldC10aWNrZXQtdGlja2V0LXRpY2s");

QString callbackLink(const QString &query)
{
    // Builds a callback link on the expected scheme and host.
    return scheme + QStringLiteral("://callback") + query;
}

// The checks of the authorize link that the service returns for a web sign-in.
class tst_AppleWebSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validate_data();
    void validate();
    void parseCallback_data();
    void parseCallback();
};

void tst_AppleWebSignIn::validate_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("passes");
    // Carries extra items beside state and nonce; these are allowed as long as none of them
    // repeats.
    const QString query = QStringLiteral("?client_id=com.vornel&state=") + state + QStringLiteral("&nonce=") + nonceHash
        + QStringLiteral("&redirect_uri=https%3A%2F%2Fsvc.example%2Fcb&scope=name%20email");

    QTest::newRow("good") << authorizeLink(query) << true;
    QTest::newRow("only state and nonce") << authorizeLink(QStringLiteral("?state=") + state + QStringLiteral("&nonce=") + nonceHash) << true;
    QTest::newRow("nonce first") << authorizeLink(QStringLiteral("?nonce=") + nonceHash + QStringLiteral("&state=") + state) << true;
    // Replaces the eleventh character of state with a %-escape of its code in hex, so state is
    // compared after percent-decoding.
    QTest::newRow("percent-encoded state") << authorizeLink(QStringLiteral("?state=") + state.left(10) + QStringLiteral("%") +
                                                             QString::number(state.at(10).unicode(), 16) + state.mid(11) +
                                                             QStringLiteral("&nonce=") + nonceHash) << true;

    // Swaps "https", the first five characters, for another spelling; the scheme must match
    // exactly, letter case included.
    QTest::newRow("http") << QString(authorizeLink(query)).replace(0, 5, QStringLiteral("http")) << false;
    QTest::newRow("HTTPS") << QString(authorizeLink(query)).replace(0, 5, QStringLiteral("HTTPS")) << false;
    QTest::newRow("host case") << QStringLiteral("https://AppleID.apple.com/auth/authorize") + query << false;
    QTest::newRow("other host") << QStringLiteral("https://appleid.apple.com.evil.example/auth/authorize") + query << false;
    QTest::newRow("encoded host") << QStringLiteral("https://appleid%2Eapple.com/auth/authorize") + query << false;
    QTest::newRow("trailing dot host") << QStringLiteral("https://appleid.apple.com./auth/authorize") + query << false;
    QTest::newRow("path trailing slash") << QStringLiteral("https://appleid.apple.com/auth/authorize/") + query << false;
    QTest::newRow("path case") << QStringLiteral("https://appleid.apple.com/auth/Authorize") + query << false;
    QTest::newRow("path dot segment") << QStringLiteral("https://appleid.apple.com/auth/x/../authorize") + query << false;
    QTest::newRow("user") << QStringLiteral("https://me@appleid.apple.com/auth/authorize") + query << false;
    QTest::newRow("user and password") << QStringLiteral("https://me:pw@appleid.apple.com/auth/authorize") + query << false;
    QTest::newRow("empty user info") << QStringLiteral("https://@appleid.apple.com/auth/authorize") + query << false;
    QTest::newRow("port") << QStringLiteral("https://appleid.apple.com:443/auth/authorize") + query << false;
    QTest::newRow("empty port") << QStringLiteral("https://appleid.apple.com:/auth/authorize") + query << false;
    QTest::newRow("fragment") << authorizeLink(query + QStringLiteral("#x")) << false;
    QTest::newRow("empty fragment") << authorizeLink(query + QStringLiteral("#")) << false;
    QTest::newRow("no query") << authorizeLink(QString()) << false;
    QTest::newRow("empty query") << authorizeLink(QStringLiteral("?")) << false;
    // Any repeated query item is refused, not only state or nonce.
    QTest::newRow("duplicate state") << authorizeLink(query + QStringLiteral("&state=") + state) << false;
    QTest::newRow("duplicate other item") << authorizeLink(query + QStringLiteral("&scope=email")) << false;
    QTest::newRow("no state") << authorizeLink(QStringLiteral("?nonce=") + nonceHash) << false;
    // An item with no '=' counts as missing its value.
    QTest::newRow("state without value") << authorizeLink(QStringLiteral("?state&nonce=") + nonceHash) << false;
    QTest::newRow("wrong state") << authorizeLink(QStringLiteral("?state=x&nonce=") + nonceHash) << false;
    // state is compared with letter case intact.
    QTest::newRow("state case") << authorizeLink(QStringLiteral("?state=") + state.toUpper() + QStringLiteral("&nonce=") + nonceHash) << false;
    QTest::newRow("raw nonce") << authorizeLink(QStringLiteral("?state=") + state + QStringLiteral("&nonce=raw-nonce")) << false;
    QTest::newRow("upper-case nonce hash") << authorizeLink(QStringLiteral("?state=") + state + QStringLiteral("&nonce=") + nonceHash.toUpper()) << false;
    QTest::newRow("no nonce") << authorizeLink(QStringLiteral("?state=") + state) << false;
    QTest::newRow("empty nonce") << authorizeLink(QStringLiteral("?state=") + state + QStringLiteral("&nonce=")) << false;
    // The space makes the text fail as a link altogether.
    QTest::newRow("not a link") << QStringLiteral("https://appleid.apple.com/auth/authorize?state=a b") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_AppleWebSignIn::validate()
{
    QFETCH(QString, link);
    QFETCH(bool, passes);
    const std::optional<QuorixError> error = AppleWebSignIn::validate(link, state, nonceHash);
    if (passes) {
        QVERIFY2(!error, qPrintable(link));
    } else {
        QVERIFY2(error, qPrintable(link));
        QCOMPARE(*error, QuorixError::invalidResponse());
    }
    // Only rows that parse as links reach the second overload, and its result must equal the
    // string overload's, refusal included.
    if (const std::optional<QuorixLink> parsed = QuorixLink::parse(link))
        QCOMPARE(AppleWebSignIn::validate(*parsed, state, nonceHash), error);
}

void tst_AppleWebSignIn::parseCallback_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("outcome"); // 0 refused, 1 cancelled, 2 ticket
    const QString good = QStringLiteral("?state=") + state + QStringLiteral("&ticket=") + ticket;
    QTest::newRow("ticket") << callbackLink(good) << 2;
    QTest::newRow("other items allowed") << callbackLink(good + QStringLiteral("&v=2")) << 2;
    // The callback scheme is matched without regard to case, unlike the host, which must be
    // exactly "callback".
    QTest::newRow("upper-case scheme") << scheme.toUpper() + QStringLiteral("://callback") + good << 2;
    QTest::newRow("cancelled") << callbackLink(QStringLiteral("?state=") + state + QStringLiteral("&error=cancelled")) << 1;
    QTest::newRow("cancelled, upper-case scheme")
        << scheme.toUpper() + QStringLiteral("://callback?error=cancelled&state=") + state << 1;
    // Cancellation still needs the right state; without it the link is refused.
    QTest::newRow("cancelled, wrong state") << callbackLink(QStringLiteral("?state=x&error=cancelled")) << 0;
    QTest::newRow("other error") << callbackLink(QStringLiteral("?state=") + state + QStringLiteral("&error=denied")) << 0;
    // An error item with no value is ignored, so the ticket still comes through.
    QTest::newRow("error without value ignored") << callbackLink(good + QStringLiteral("&error")) << 2;
    QTest::newRow("other scheme") << QStringLiteral("https://callback") + good << 0;
    QTest::newRow("host case") << scheme + QStringLiteral("://Callback") + good << 0;
    QTest::newRow("no host") << scheme + QStringLiteral(":callback") + good << 0;
    QTest::newRow("path") << scheme + QStringLiteral("://callback/x") + good << 0;
    QTest::newRow("slash path") << scheme + QStringLiteral("://callback/") + good << 0;
    QTest::newRow("port") << scheme + QStringLiteral("://callback:1") + good << 0;
    QTest::newRow("user") << scheme + QStringLiteral("://u@callback") + good << 0;
    QTest::newRow("fragment") << callbackLink(good + QStringLiteral("#x")) << 0;
    QTest::newRow("no query") << callbackLink(QString()) << 0;
    QTest::newRow("two states") << callbackLink(good + QStringLiteral("&state=") + state) << 0;
    QTest::newRow("no state") << callbackLink(QStringLiteral("?ticket=") + ticket) << 0;
    QTest::newRow("no ticket") << callbackLink(QStringLiteral("?state=") + state) << 0;
    // The ticket must be exactly 43 characters, so both 42 and 44 are refused.
    QTest::newRow("ticket 42") << callbackLink(QStringLiteral("?state=") + state + QStringLiteral("&ticket=") + ticket.left(42)) << 0;
    QTest::newRow("ticket 44") << callbackLink(QStringLiteral("?state=") + state + QStringLiteral("&ticket=") + ticket + QLatin1Char('A')) << 0;
    // Here the 43rd character is a percent-encoded '=', and in the next row a '+'; both are
    // refused.
    QTest::newRow("ticket with =") << callbackLink(QStringLiteral("?state=") + state + QStringLiteral("&ticket=") + ticket.left(42) + QStringLiteral("%3D")) << 0;
    QTest::newRow("ticket with +") << callbackLink(QStringLiteral("?state=") + state + QStringLiteral("&ticket=") + ticket.left(42) + QStringLiteral("+")) << 0;
    QTest::newRow("not a link") << callbackLink(good + QStringLiteral(" ")) << 0;
}

void tst_AppleWebSignIn::parseCallback()
{
    QFETCH(QString, link);
    QFETCH(int, outcome);
    const AppleWebSignIn::CallbackResult result = AppleWebSignIn::parseCallback(link, scheme, state);
    switch (outcome) {
    case 0:
        // A refusal always carries invalidResponse and never a ticket.
        QCOMPARE(result.error, std::optional(QuorixError::invalidResponse()));
        QVERIFY(!result.ticket);
        break;
    case 1:
        // A cancelled sign-in yields neither an error nor a ticket, only an all-empty result.
        QCOMPARE(result, AppleWebSignIn::CallbackResult{});
        break;
    default:
        QCOMPARE(result, (AppleWebSignIn::CallbackResult{std::nullopt, ticket}));
        break;
    }
}

QTEST_GUILESS_MAIN(tst_AppleWebSignIn)
#include "tst_AppleWebSignIn.moc"
