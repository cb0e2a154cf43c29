/*
 * Checks the user-facing and log-safe texts of each error type against fixed strings, and checks
 * that safeDescription never lets private text through. Each _data slot fills a QTest table that
 * its same-named test slot runs once per row. foreignErrors computes every description inside its
 * data function, so its test slot only compares the strings and scans them for the private words
 * "alice" and "secret". The last slot checks that std::variant values are described by the
 * alternative they hold.
 */
#include "QuorixCore/DiagnosticsInputError.h"
#include "QuorixCore/QuorixError.h"
#include "QuorixCore/SafeLoggable.h"

#include <QTest>

#include <stdexcept>

namespace {

// An application's own error domain: its name must never reach a log line.
class SecretCategory : public std::error_category
{
public:
    // The category name contains "secret", which the application-domain rows expect to be left
    // out, so foreignErrors would catch it if it leaked.
    const char *name() const noexcept override { return "com.example.secret-user-name"; }
    std::string message(int) const override { return "private details"; }
};

// Only one instance is used, so both error_code rows refer to the same category object, and it
// lives for the whole program.
const SecretCategory secretCategory;

// Neither an exception nor a type with its own safeDescription, so the expected text is only its
// qualified type name, never the private field.
struct PlainError
{
    QString privateMessage = QStringLiteral("alice@example.com");
};

// timedOut is negative so the enumeration row checks that the code is printed signed, as "(code
// -7)".
enum class LinkFailure { refused = 3, timedOut = -7 };

// what() holds private text while safeDescription() gives a safe one; the expected result shows
// that the member function is used instead of the runtime_error handling.
class OwnSafeError : public std::runtime_error
{
public:
    OwnSafeError() : std::runtime_error("alice@example.com") {}
    QString safeDescription() const { return QStringLiteral("OwnSafeError.broken"); }
};

} // namespace

// The user texts and safe log texts of every error.
class tst_QuorixErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls each _data slot before its test slot and runs the test once for each row added.
    void quorixErrorTexts_data();
    void quorixErrorTexts();
    void quorixErrorEquality();
    void diagnosticsInputErrorTexts_data();
    void diagnosticsInputErrorTexts();
    void foreignErrors_data();
    void foreignErrors();
    void errorsInsideVariants();
};

// Kinds are stored as int, a type QTest columns already handle, and are turned back into
// QuorixError::Kind values by comparison in the test.
void tst_QuorixErrors::quorixErrorTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("userText");
    QTest::addColumn<QString>("safeText");

    const QString tooLarge = QStringLiteral(
        "The log archive is too large to send. Choose a shorter timeframe and try again.");
    // Only 401, 403, 413, 429 and 503 have their own texts; the 402, 500 and 404 rows expect the
    // generic text with the code added, for example "(HTTP 404)".
    QTest::newRow("401") << int(QuorixError::Kind::status) << 401 << QString() << "Your sign-in expired. Sign in with Apple again."
                         << "QuorixError.status(401)";
    QTest::newRow("403") << int(QuorixError::Kind::status) << 403 << QString() << "This is not available for this version of the app."
                         << "QuorixError.status(403)";
    QTest::newRow("413") << int(QuorixError::Kind::status) << 413 << QString() << tooLarge << "QuorixError.status(413)";
    QTest::newRow("429") << int(QuorixError::Kind::status) << 429 << QString() << "Too many requests. Wait a little and try again."
                         << "QuorixError.status(429)";
    QTest::newRow("503") << int(QuorixError::Kind::status) << 503 << QString() << "The service is not available right now. Try again later."
                         << "QuorixError.status(503)";
    QTest::newRow("402") << int(QuorixError::Kind::status) << 402 << QString() << "The service could not complete the request (HTTP 402)."
                         << "QuorixError.status(402)";
    QTest::newRow("500") << int(QuorixError::Kind::status) << 500 << QString() << "The service could not complete the request (HTTP 500)."
                         << "QuorixError.status(500)";
    QTest::newRow("404") << int(QuorixError::Kind::status) << 404 << QString() << "The service could not complete the request (HTTP 404)."
                         << "QuorixError.status(404)";
    // Only the exact lowercase reason "upload timed out" gives the timeout text; the next row,
    // with different capitals, gets the generic unreachable text. In every transport row the
    // reason never appears in the safe text.
    QTest::newRow("upload timed out") << int(QuorixError::Kind::transport) << 0 << QStringLiteral("upload timed out")
                                      << "The log archive took too long to send. Try again on a faster connection, "
                                         "or choose a shorter timeframe."
                                      << "QuorixError.transport";
    QTest::newRow("Upload Timed Out") << int(QuorixError::Kind::transport) << 0 << QStringLiteral("Upload Timed Out")
                                      << "The service cannot be reached. You can continue offline."
                                      << "QuorixError.transport";
    QTest::newRow("offline") << int(QuorixError::Kind::transport) << 0 << QStringLiteral("offline")
                             << "The service cannot be reached. You can continue offline." << "QuorixError.transport";
    QTest::newRow("unavailable") << int(QuorixError::Kind::transport) << 0 << QStringLiteral("unavailable")
                                 << "The service cannot be reached. You can continue offline."
                                 << "QuorixError.transport";
    // code and reason are unused for this kind, so 0 and an empty string are placeholders.
    QTest::newRow("invalid response") << int(QuorixError::Kind::invalidResponse) << 0 << QString()
                                      << "The service gave an answer this version does not understand."
                                      << "QuorixError.invalidResponse";
}

void tst_QuorixErrors::quorixErrorTexts()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QString, userText);
    // Picks the factory by kind; status ignores reason, transport ignores code, and any other kind
    // builds invalidResponse.
    const QuorixError error = kind == int(QuorixError::Kind::status) ? QuorixError::status(code)
        : kind == int(QuorixError::Kind::transport)                  ? QuorixError::transport(reason)
                                                                     : QuorixError::invalidResponse();
    QCOMPARE(int(error.kind()), kind);
    QFETCH(QString, safeText);
    QCOMPARE(error.errorDescription(), userText);
    // Both the member and the free safeDescription are checked, so they must give the same text.
    QCOMPARE(error.safeDescription(), safeText);
    QCOMPARE(safeDescription(error), safeText);
}

void tst_QuorixErrors::quorixErrorEquality()
{
    QCOMPARE(QuorixError::status(401), QuorixError::status(401));
    QVERIFY(QuorixError::status(401) != QuorixError::status(403));
    QCOMPARE(QuorixError::transport(QStringLiteral("offline")), QuorixError::transport(QStringLiteral("offline")));
    QVERIFY(QuorixError::transport(QStringLiteral("offline")) != QuorixError::transport(QStringLiteral("unavailable")));
    // invalidResponse must differ from status(0) and from transport with an empty reason, so
    // equality has to compare the kind and not only the code or reason.
    QVERIFY(QuorixError::invalidResponse() != QuorixError::status(0));
    QVERIFY(QuorixError::invalidResponse() != QuorixError::transport(QString()));
    QCOMPARE(QuorixError::invalidResponse(), QuorixError::invalidResponse());
    // isStatus is true only for a status error with that exact code; a transport error never
    // matches.
    QVERIFY(QuorixError::status(401).isStatus(401));
    QVERIFY(!QuorixError::transport(QStringLiteral("offline")).isStatus(401));
}

void tst_QuorixErrors::diagnosticsInputErrorTexts_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("userText");
    QTest::addColumn<QString>("safeText");
    QTest::newRow("empty") << int(DiagnosticsInputError::Case::emptyArchive)
                           << "The log archive is empty or could not be read. Try again."
                           << "DiagnosticsInputError.emptyArchive";
    // The expected text is taken from status(413), so the two "too large" messages must stay
    // identical.
    QTest::newRow("too large") << int(DiagnosticsInputError::Case::archiveTooLarge)
                               << QuorixError::status(413).errorDescription() << "DiagnosticsInputError.archiveTooLarge";
    QTest::newRow("too long") << int(DiagnosticsInputError::Case::descriptionTooLong)
                              << "The description is too long. Shorten it and try again."
                              << "DiagnosticsInputError.descriptionTooLong";
}

void tst_QuorixErrors::diagnosticsInputErrorTexts()
{
    QFETCH(int, value);
    QFETCH(QString, userText);
    QFETCH(QString, safeText);
    // Turns the int column back into a Case value.
    const DiagnosticsInputError error(static_cast<DiagnosticsInputError::Case>(value));
    QCOMPARE(error.errorDescription(), userText);
    QCOMPARE(safeDescription(error), safeText);
    // Equal values must compare equal and also hash equal.
    QCOMPARE(error, DiagnosticsInputError(static_cast<DiagnosticsInputError::Case>(value)));
    QCOMPARE(qHash(error), qHash(DiagnosticsInputError(static_cast<DiagnosticsInputError::Case>(value))));
}

void tst_QuorixErrors::foreignErrors_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    // The expected number comes from ECONNREFUSED, so the row holds whatever errno value the
    // platform uses.
    QTest::newRow("errno code") << safeDescription(std::make_error_code(std::errc::connection_refused))
                                << QStringLiteral("std::error_code (generic %1)").arg(ECONNREFUSED);
    QTest::newRow("system code") << safeDescription(std::error_code(-5, std::system_category()))
                                 << "std::error_code (system -5)";
    // For a category that is neither generic nor system, only the plain code appears and the
    // category name is left out.
    QTest::newRow("application domain") << safeDescription(std::error_code(17, secretCategory))
                                        << "std::error_code (code 17)";
    // The what-argument is private; only the category and the value of the wrapped code may
    // appear.
    QTest::newRow("system error") << safeDescription(std::system_error(std::make_error_code(std::errc::timed_out),
                                                                       "alice@example.com"))
                                  << QStringLiteral("std::system_error (generic %1)").arg(ETIMEDOUT);
    QTest::newRow("plain exception") << safeDescription(std::runtime_error("alice@example.com"))
                                     << "std::runtime_error";
    // Seen through a std::exception reference, the expected name is still std::invalid_argument,
    // so the description must come from the dynamic type.
    const std::exception &asBase = static_cast<const std::exception &>(std::invalid_argument("secret"));
    QTest::newRow("dynamic type") << safeDescription(asBase) << "std::invalid_argument";
    QTest::newRow("own safe text wins") << safeDescription(OwnSafeError()) << "OwnSafeError.broken";
    // The "(anonymous namespace)::" prefix shows that expected names are fully qualified type
    // names.
    QTest::newRow("enumeration") << safeDescription(LinkFailure::timedOut)
                                 << "(anonymous namespace)::LinkFailure (code -7)";
    QTest::newRow("any other type") << safeDescription(PlainError()) << "(anonymous namespace)::PlainError";
    // For an exception_ptr the expected text names the type of the exception it holds.
    QTest::newRow("exception pointer") << safeDescription(std::make_exception_ptr(std::out_of_range("secret")))
                                       << "std::out_of_range";
    // A thrown object that is not a std::exception is still named by its type.
    QTest::newRow("thrown non-exception") << safeDescription(std::make_exception_ptr(PlainError()))
                                          << "(anonymous namespace)::PlainError";
}

void tst_QuorixErrors::foreignErrors()
{
    QFETCH(QString, description);
    QFETCH(QString, expected);
    // The exact compare comes first; the contains checks repeat the privacy rule for each row.
    QCOMPARE(description, expected);
    QVERIFY(!description.contains(QLatin1String("alice")));
    QVERIFY(!description.contains(QLatin1String("secret")));
}

void tst_QuorixErrors::errorsInsideVariants()
{
    using AnyError = std::variant<QuorixError, DiagnosticsInputError, std::error_code>;
    // Each call passes the whole variant, and the result must match the text of the alternative it
    // holds.
    QCOMPARE(safeDescription(AnyError(QuorixError::status(503))), QStringLiteral("QuorixError.status(503)"));
    QCOMPARE(safeDescription(AnyError(DiagnosticsInputError::emptyArchive())),
             QStringLiteral("DiagnosticsInputError.emptyArchive"));
    // The code from secretCategory inside a variant gets the same treatment as on its own: code
    // only, no category name.
    QCOMPARE(safeDescription(AnyError(std::error_code(4, secretCategory))), QStringLiteral("std::error_code (code 4)"));
}

// Creates a QCoreApplication rather than a GUI application, then runs every private slot.
QTEST_GUILESS_MAIN(tst_QuorixErrors)
#include "tst_QuorixErrors.moc"
