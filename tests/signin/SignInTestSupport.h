#pragma once

#include <QByteArray>
#include <QDir>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

// Every log line the process writes while a test runs, at every level.
class LogCapture
{
public:
    LogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        previous() = qInstallMessageHandler(&LogCapture::capture);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }
    static QStringList lines()
    {
        const std::lock_guard lock(mutex());
        return store();
    }
    static void clear()
    {
        const std::lock_guard lock(mutex());
        store().clear();
    }

private:
    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        {
            const std::lock_guard lock(mutex());
            store().append(QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + text);
        }
        if (previous())
            previous()(type, context, text);
    }
    static QStringList &store()
    {
        static QStringList lines;
        return lines;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

// A callback link as the browser hands it over, with a state and ticket that must never be logged.
struct CallbackLink {
    QString state = QStringLiteral("sTaTe0123456789abcdefghijklmnopqrstuvwxyzAB");
    QString ticket = QStringLiteral("TiCkEt0123456789abcdefghijklmnopqrstuvwxyz_");
    QString text(const QString &scheme = QStringLiteral("com.vornel.pexora")) const
    {
        return scheme + QStringLiteral("://callback?state=") + state + QStringLiteral("&ticket=") + ticket;
    }
    // Whether a text holds either secret.
    bool leaksInto(const QString &text) const { return text.contains(state) || text.contains(ticket); }
    // The first of a later start's output and this process's log lines that holds a secret; empty
    // when none does.
    QString firstLeak(const QString &laterStartOutput) const
    {
        QStringList texts = LogCapture::lines();
        texts.prepend(laterStartOutput);
        for (const QString &text : texts) {
            if (leaksInto(text))
                return text;
        }
        return {};
    }
};

// Later starts of the real program: what it printed and how it ended.
class ProgramStarts
{
public:
    struct Outcome {
        bool finished = false;
        int exitCode = -1;
        QString output;
    };

    explicit ProgramStarts(const QString &runtimeDirectory) : m_runtime(runtimeDirectory)
    {
        QDir().mkpath(home());
    }

    QString home() const { return m_runtime + QStringLiteral("/home"); }
    // Later starts get no XDG_RUNTIME_DIR at all, and this temporary folder.
    void withoutRuntimeDirectory(const QString &temporaryFolder) { m_temporary = temporaryFolder; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (m_temporary.isEmpty()) {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        } else {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.insert(QStringLiteral("TMPDIR"), m_temporary);
        }
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home() + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
        return env;
    }

    // Starts the program with these arguments and runs the event loop (so that this process can
    // answer as the running instance) until it ends.
    Outcome run(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QStringLiteral(PX_PEXORA_BINARY), arguments);
        Outcome outcome;
        outcome.finished = finished.wait(60000) || !finished.isEmpty();
        if (!outcome.finished) {
            process.kill();
            finished.wait(5000);
        }
        outcome.exitCode = process.exitCode();
        outcome.output = QString::fromLocal8Bit(process.readAll());
        return outcome;
    }

private:
    QString m_runtime;
    QString m_temporary;
};
