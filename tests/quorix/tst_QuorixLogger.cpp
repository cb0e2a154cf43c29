/*
 * Checks QuorixLogger, which sends each line both to the Qt message handler under a "quorix."
 * category and to an optional process-wide sink as a Record. The Qt handler is swapped for one
 * that stores lines in a mutex-guarded list. init installs a recording sink and that handler
 * before each test, and cleanup restores the handler and resets the sink, category filter rules
 * and main bundle. The durations tests also cover QuorixDuration's whole-second log text and its
 * fractional seconds value.
 */
#include "QuorixCore/DictionaryBundleInformation.h"
#include "QuorixCore/QuorixDuration.h"
#include "QuorixCore/QuorixError.h"
#include "QuorixCore/QuorixLogger.h"

#include <QLoggingCategory>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct QtLine
{
    QtMsgType type;
    QString category;
    QString text;
};

// The mutex guards captured because the Qt handler can run on the writer threads of the sink test
// while the test thread drains the list.
std::mutex capturedLock;
QList<QtLine> captured;

void captureQtLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const std::lock_guard guard(capturedLock);
    captured.append({type, QString::fromUtf8(context.category), text});
}

// Returns the stored lines and leaves the list empty, so each check sees only the lines written
// since the last call.
QList<QtLine> takeQtLines()
{
    const std::lock_guard guard(capturedLock);
    return std::exchange(captured, {});
}

} // namespace

// Categories, levels, the sink and elapsed-time texts of the framework's logger.
class tst_QuorixLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void levelsReachQtAndSink_data();
    void levelsReachQtAndSink();
    void disabledDebugStillReachesSink();
    void errorLines();
    void textIsWrittenWhole();
    void levelRawValues();
    void defaultSubsystem();
    void sinkMayLogAndBeReplacedWhileOthersLog();
    void durations_data();
    void durations();

private:
    // Filled by the sink installed in init. It has its own lock because the sink may be called
    // from whichever thread logs.
    QList<QuorixLogger::Record> m_records;
    std::mutex m_recordsLock;
    QtMessageHandler m_previousHandler = nullptr;
};

// Drains lines left from earlier work before installing the handler. Otherwise a line logged
// between tests would be counted by the next one.
void tst_QuorixLogger::init()
{
    m_records.clear();
    takeQtLines();
    QuorixLogger::setSink([this](const QuorixLogger::Record &record) {
        const std::lock_guard guard(m_recordsLock);
        m_records.append(record);
    });
    m_previousHandler = qInstallMessageHandler(captureQtLine);
}

// Restores the handler saved in init, then undoes the sink, the filter rules and the main bundle,
// so no test leaks its settings into the next.
void tst_QuorixLogger::cleanup()
{
    qInstallMessageHandler(m_previousHandler);
    QuorixLogger::clearSink();
    QLoggingCategory::setFilterRules(QString());
    BundleInformation::setMain(nullptr);
}

// notice has no Qt message type of its own and goes out as QtInfoMsg. error goes out as
// QtCriticalMsg.
void tst_QuorixLogger::levelsReachQtAndSink_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("qtType");
    QTest::newRow("debug") << int(QuorixLogger::Level::debug) << int(QtDebugMsg);
    QTest::newRow("info") << int(QuorixLogger::Level::info) << int(QtInfoMsg);
    QTest::newRow("notice") << int(QuorixLogger::Level::notice) << int(QtInfoMsg);
    QTest::newRow("warning") << int(QuorixLogger::Level::warning) << int(QtWarningMsg);
    QTest::newRow("error") << int(QuorixLogger::Level::error) << int(QtCriticalMsg);
}

void tst_QuorixLogger::levelsReachQtAndSink()
{
    QFETCH(int, level);
    QFETCH(int, qtType);
    // Debug lines of "quorix.*" categories are off unless enabled, so this rule lets the debug row
    // reach the Qt handler.
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.*.debug=true"));
    // The first argument becomes the category "quorix.transport", and the second is stored only as
    // the record's subsystem.
    const QuorixLogger logger(QStringLiteral("transport"), QStringLiteral("com.example.Host"));
    QCOMPARE(logger.category(), QStringLiteral("quorix.transport"));
    QCOMPARE(QString::fromUtf8(logger.loggingCategory().categoryName()), QStringLiteral("quorix.transport"));

    switch (static_cast<QuorixLogger::Level>(level)) {
    case QuorixLogger::Level::debug:
        logger.debug(QStringLiteral("line"));
        break;
    case QuorixLogger::Level::info:
        logger.info(QStringLiteral("line"));
        break;
    case QuorixLogger::Level::notice:
        logger.notice(QStringLiteral("line"));
        break;
    case QuorixLogger::Level::warning:
        logger.warning(QStringLiteral("line"));
        break;
    case QuorixLogger::Level::error:
        logger.error(QStringLiteral("line"));
        break;
    }
    // error() called without an error still appends a blank for the absent error description, so
    // its text is "line " while the other levels give "line".
    const QString expectedText = level == int(QuorixLogger::Level::error) ? QStringLiteral("line ") : QStringLiteral("line");

    const QList<QtLine> lines = takeQtLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(int(lines.first().type), qtType);
    QCOMPARE(lines.first().category, QStringLiteral("quorix.transport"));
    QCOMPARE(lines.first().text, expectedText);

    QCOMPARE(m_records.size(), 1);
    const QuorixLogger::Record expected{static_cast<QuorixLogger::Level>(level), QStringLiteral("com.example.Host"),
                                        QStringLiteral("quorix.transport"), expectedText};
    QCOMPARE(m_records.first(), expected);
}

void tst_QuorixLogger::disabledDebugStillReachesSink()
{
    // With no filter rule the debug category is off, so nothing reaches Qt, yet the sink still
    // gets the record.
    const QuorixLogger logger(QStringLiteral("promo"));
    QVERIFY(!logger.loggingCategory().isDebugEnabled());
    logger.debug(QStringLiteral("quiet"));
    QVERIFY(takeQtLines().isEmpty());
    QCOMPARE(m_records.size(), 1);
    QCOMPARE(m_records.first().level, QuorixLogger::Level::debug);
    QCOMPARE(m_records.first().category, QStringLiteral("quorix.promo"));
    QCOMPARE(m_records.first().text, QStringLiteral("quiet"));
}

void tst_QuorixLogger::errorLines()
{
    // The error is written after the message and a blank, as "QuorixError.status(503)". Its
    // transport variant is written without its text, and an empty optional writes nothing.
    const QuorixLogger logger(QStringLiteral("account"));
    logger.error(QStringLiteral("Check-in failed"), QuorixError::status(503));
    logger.error(QStringLiteral("Check-in failed"), QuorixError::transport(QStringLiteral("alice@example.com")));
    logger.error(QStringLiteral("Check-in failed"), std::optional<QuorixError>());
    logger.error(QStringLiteral("Check-in failed"), std::optional(QuorixError::invalidResponse()));
    QCOMPARE(m_records.size(), 4);
    QCOMPARE(m_records.at(0).text, QStringLiteral("Check-in failed QuorixError.status(503)"));
    QCOMPARE(m_records.at(1).text, QStringLiteral("Check-in failed QuorixError.transport"));
    QCOMPARE(m_records.at(2).text, QStringLiteral("Check-in failed "));
    QCOMPARE(m_records.at(3).text, QStringLiteral("Check-in failed QuorixError.invalidResponse"));
    for (const QuorixLogger::Record &record : std::as_const(m_records))
        QCOMPARE(record.level, QuorixLogger::Level::error);
    const QList<QtLine> lines = takeQtLines();
    QCOMPARE(lines.size(), 4);
    // The transport error's text appears in none of the Qt lines.
    for (const QtLine &line : lines)
        QVERIFY(!line.text.contains(QLatin1String("alice")));
}

void tst_QuorixLogger::textIsWrittenWhole()
{
    // The text is an argument, never a format: conversions in it stay as they are.
    const QString text = QStringLiteral("%s %n %d 100% \u00e9 done");
    QuorixLogger(QStringLiteral("device")).warning(text);
    const QList<QtLine> lines = takeQtLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().text, text);
    QCOMPARE(m_records.first().text, text);
}

void tst_QuorixLogger::levelRawValues()
{
    const QStringList names{QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("notice"),
                            QStringLiteral("warning"), QStringLiteral("error")};
    // The Level values are 0 to 4 in the order debug, info, notice, warning, error. Parsing a name
    // is exact, so "Error", "fatal" and an empty string give nothing.
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(QuorixLogger::rawValue(static_cast<QuorixLogger::Level>(i)), names.at(i));
        QCOMPARE(QuorixLogger::levelFromRawValue(names.at(i)), std::optional(static_cast<QuorixLogger::Level>(i)));
    }
    QVERIFY(!QuorixLogger::levelFromRawValue(QStringLiteral("Error")));
    QVERIFY(!QuorixLogger::levelFromRawValue(QStringLiteral("fatal")));
    QVERIFY(!QuorixLogger::levelFromRawValue(QString()));
}

void tst_QuorixLogger::defaultSubsystem()
{
    // With no main bundle, or one without CFBundleIdentifier, the default subsystem is the
    // framework's own fixed name. Otherwise it is the bundle identifier.
    BundleInformation::setMain(nullptr);
    QCOMPARE(QuorixLogger::defaultSubsystem(), QStringLiteral("com.vornel.Quorix"));

    BundleInformation::setMain(std::make_shared<DictionaryBundleInformation>(QVariantMap{}));
    QCOMPARE(QuorixLogger::defaultSubsystem(), QStringLiteral("com.vornel.Quorix"));

    BundleInformation::setMain(std::make_shared<DictionaryBundleInformation>(
        QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.vornel.Pexora")}}));
    QCOMPARE(QuorixLogger::defaultSubsystem(), QStringLiteral("com.vornel.Pexora"));

    // Evaluated each time a logger is made without an explicit subsystem.
    QuorixLogger(QStringLiteral("keychain")).info(QStringLiteral("x"));
    QCOMPARE(m_records.last().subsystem, QStringLiteral("com.vornel.Pexora"));
    QCOMPARE(m_records.last().category, QStringLiteral("quorix.keychain"));
}

void tst_QuorixLogger::sinkMayLogAndBeReplacedWhileOthersLog()
{
    const QuorixLogger outer(QStringLiteral("transport"));
    const QuorixLogger inner(QStringLiteral("echo"));
    std::atomic<int> echoes = 0;
    // A sink that logs itself: the lock is not held while it runs, so this cannot deadlock.
    QuorixLogger::setSink([&](const QuorixLogger::Record &record) {
        if (record.category == QLatin1String("quorix.transport"))
            inner.info(QStringLiteral("echo"));
        else
            ++echoes;
    });
    outer.info(QStringLiteral("one"));
    QCOMPARE(echoes.load(), 1);

    std::atomic<bool> stop = false;
    std::vector<std::thread> writers;
    // Four threads log without pause while the main thread sets and clears the sink 200 times.
    // Records may go to any sink in place at the time, and the run must neither crash nor
    // deadlock.
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&] {
            while (!stop.load())
                outer.info(QStringLiteral("busy"));
        });
    }
    for (int i = 0; i < 200; ++i) {
        QuorixLogger::setSink([&](const QuorixLogger::Record &) { ++echoes; });
        QuorixLogger::clearSink();
    }
    stop = true;
    for (std::thread &writer : writers)
        writer.join();
    // The last call was clearSink, so once all writers are joined no sink may remain.
    QVERIFY(!QuorixLogger::sink());
}

void tst_QuorixLogger::durations_data()
{
    QTest::addColumn<qint64>("nanoseconds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    // The text keeps only whole seconds, truncated toward zero, while secondsValue keeps the
    // fraction. 59.9 s gives "59s", 0.999999999 s gives "0s", and -1.5 s gives "-1s".
    QTest::newRow("zero") << qint64(0) << "0s" << 0.0;
    QTest::newRow("59.9 s") << qint64(59'900'000'000) << "59s" << 59.9;
    QTest::newRow("just under one") << qint64(999'999'999) << "0s" << 0.999999999;
    QTest::newRow("an hour") << qint64(3'600'000'000'000) << "3600s" << 3600.0;
    QTest::newRow("minus 1.5 s") << qint64(-1'500'000'000) << "-1s" << -1.5;
}

void tst_QuorixLogger::durations()
{
    QFETCH(qint64, nanoseconds);
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QCOMPARE(QuorixDuration::logDescription(std::chrono::nanoseconds(nanoseconds)), text);
    QCOMPARE(QuorixDuration::secondsValue(std::chrono::nanoseconds(nanoseconds)), seconds);
}

QTEST_GUILESS_MAIN(tst_QuorixLogger)
#include "tst_QuorixLogger.moc"
