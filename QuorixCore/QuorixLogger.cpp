#include "QuorixCore/QuorixLogger.h"

#include "QuorixCore/BundleInformation.h"

#include <QLoggingCategory>

#include <array>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr std::array<const char *, 5> levelNames{"debug", "info", "notice", "warning", "error"};

// Qt keeps a pointer to a category's name and the category must outlive every line written to
// it, so each full category name gets one entry for the whole process.
struct CategoryEntry
{
    explicit CategoryEntry(const QString &name) : name(name.toUtf8()), category(this->name.constData(), QtInfoMsg) {}
    const QByteArray name;
    QLoggingCategory category;
};

const QLoggingCategory &registeredCategory(const QString &name)
{
    static std::mutex lock;
    static std::map<QString, std::unique_ptr<CategoryEntry>> entries;
    const std::lock_guard guard(lock);
    std::unique_ptr<CategoryEntry> &entry = entries[name];
    if (!entry)
        entry = std::make_unique<CategoryEntry>(name);
    return entry->category;
}

struct SinkBox
{
    std::mutex lock;
    QuorixLogger::Sink sink;
};

SinkBox &sinkBox()
{
    static SinkBox box;
    return box;
}

void writeToQt(const QLoggingCategory &category, QuorixLogger::Level level, const QString &text)
{
    // The text is one argument, written whole; it is only encoded when the category takes the line.
    const QMessageLogger logger;
    switch (level) {
    case QuorixLogger::Level::debug:
        if (category.isDebugEnabled())
            logger.debug(category, "%s", qUtf8Printable(text));
        break;
    case QuorixLogger::Level::info:
    case QuorixLogger::Level::notice:
        if (category.isInfoEnabled())
            logger.info(category, "%s", qUtf8Printable(text));
        break;
    case QuorixLogger::Level::warning:
        if (category.isWarningEnabled())
            logger.warning(category, "%s", qUtf8Printable(text));
        break;
    case QuorixLogger::Level::error:
        if (category.isCriticalEnabled())
            logger.critical(category, "%s", qUtf8Printable(text));
        break;
    }
}

} // namespace

QString QuorixLogger::rawValue(Level level)
{
    return QString::fromLatin1(levelNames.at(static_cast<size_t>(level)));
}

std::optional<QuorixLogger::Level> QuorixLogger::levelFromRawValue(const QString &text)
{
    for (size_t i = 0; i < levelNames.size(); ++i) {
        if (text == QLatin1String(levelNames[i]))
            return static_cast<Level>(i);
    }
    return std::nullopt;
}

QString QuorixLogger::defaultSubsystem()
{
    if (const std::shared_ptr<const BundleInformation> bundle = BundleInformation::main()) {
        // An empty identifier names nothing; the framework's own stands in for it as for none.
        const std::optional<QString> identifier = bundle->bundleIdentifier();
        if (identifier && !identifier->isEmpty())
            return *identifier;
    }
    return QString::fromLatin1(fallbackSubsystem);
}

QuorixLogger::QuorixLogger(const QString &area, const QString &subsystem)
    : m_subsystem(subsystem),
      m_category(QStringLiteral("quorix.") + area),
      m_loggingCategory(&registeredCategory(m_category))
{
}

void QuorixLogger::error(const QString &text) const
{
    log(text + QLatin1Char(' '), Level::error);
}

void QuorixLogger::log(const QString &text, Level level) const
{
    writeToQt(*m_loggingCategory, level, text);
    const Sink current = sink();
    if (current)
        current(Record{level, m_subsystem, m_category, text});
}

void QuorixLogger::setSink(Sink newSink)
{
    SinkBox &box = sinkBox();
    Sink previous;
    {
        const std::lock_guard guard(box.lock);
        previous = std::exchange(box.sink, std::move(newSink));
    }
    // The previous sink (and whatever it holds) is released outside the lock.
}

void QuorixLogger::clearSink()
{
    setSink(Sink());
}

QuorixLogger::Sink QuorixLogger::sink()
{
    SinkBox &box = sinkBox();
    const std::lock_guard guard(box.lock);
    return box.sink;
}
