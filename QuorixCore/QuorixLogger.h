#pragma once

#include "QuorixCore/SafeLoggable.h"

#include <QString>

#include <functional>
#include <optional>

class QLoggingCategory;

// The framework's one logging front. Each area keeps one logger whose category is "quorix." +
// area; every line goes to Qt's logging under that category and, when the host installed one, to
// the process-wide sink. Lines are written in the clear, so callers never put user data in them:
// errors enter a line only through safeDescription().
class QuorixLogger
{
public:
    // In order of severity; the raw values are the case names.
    enum class Level { debug, info, notice, warning, error };

    // One line as the sink receives it.
    struct Record
    {
        Level level = Level::debug;
        QString subsystem;
        QString category;
        QString text;
        bool operator==(const Record &) const = default;
    };
    using Sink = std::function<void(const Record &record)>;

    static constexpr const char *fallbackSubsystem = "com.vornel.Quorix";

    static QString rawValue(Level level);
    // Exactly the five lower-case case names.
    static std::optional<Level> levelFromRawValue(const QString &rawValue);

    // The main bundle's identifier, or the framework's own when there is none; read anew each time.
    static QString defaultSubsystem();

    // A logger of one area ("transport" gives the category "quorix.transport").
    explicit QuorixLogger(const QString &area, const QString &subsystem = defaultSubsystem());

    const QString &category() const { return m_category; }
    const QString &subsystem() const { return m_subsystem; }
    // The Qt category the lines go to; one per full category name for the whole process.
    const QLoggingCategory &loggingCategory() const { return *m_loggingCategory; }

    void debug(const QString &text) const { log(text, Level::debug); }
    void info(const QString &text) const { log(text, Level::info); }
    void notice(const QString &text) const { log(text, Level::notice); }
    void warning(const QString &text) const { log(text, Level::warning); }
    // The text and one blank, at level error.
    void error(const QString &text) const;
    // The text, one blank and the error's safe description, at level error.
    template <typename E>
    void error(const QString &text, const E &error) const
    {
        log(text + QLatin1Char(' ') + safeDescription(error), Level::error);
    }
    template <typename E>
    void error(const QString &text, const std::optional<E> &error) const
    {
        if (error)
            this->error(text, *error);
        else
            this->error(text);
    }

    // One line at `level`: to Qt's logging when its category takes that level, then to the sink
    // (whether or not Qt took it), called outside the lock.
    void log(const QString &text, Level level) const;

    // The process-wide sink; absent at start. Replacing drops the previous one.
    static void setSink(Sink sink);
    static void clearSink();
    static Sink sink();

private:
    QString m_subsystem;
    QString m_category;
    const QLoggingCategory *m_loggingCategory = nullptr;
};
