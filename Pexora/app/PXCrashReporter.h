#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
#include <QNetworkReply>

// The program's own crash reporting. At the start it opens this run's report file and installs a
// handler for the fatal signals; the handler only writes (write(2) to that file, nothing that
// allocates or locks) and then lets the signal take its normal course. A run that ends normally
// removes its empty file. The next start finds the reports that earlier runs left behind and,
// when an endpoint is configured and sending is allowed, sends each one and removes it once the
// endpoint took it.
//
// One reporter per process. Main thread, apart from the handler.
class PXCrashReporter : public QObject
{
    Q_OBJECT
public:
    struct Config {
        // Where reports are kept; empty: "CrashReports" in the user's data directory.
        QString directory;
        // Where reports go (https, or http on this machine); empty: reports stay where they are.
        QUrl endpoint;
        // Off in test mode: a test run never sends anything.
        bool sendReports = true;
        // Lines that open every report: the program's identity and version.
        QByteArray identity;
        int maxKeptReports = 10;
        qint64 maxReportBytes = 256 * 1024;
        std::chrono::milliseconds requestTimeout{15000};
        // Settings of a hosted crash-reporting client, kept for what they mean here: no debug
        // output of the client's own, no hang detection, no capture of failed requests.
        bool debug = false;
        bool detectHangs = false;
        bool captureFailedRequests = false;
    };

    static constexpr const char *reportSuffix = ".crash";

    // The configuration from the bundle information; `testMode` keeps every report local.
    static Config bundleConfig(bool testMode);

    explicit PXCrashReporter(Config config, QObject *parent = nullptr);
    // Removes this run's report file when nothing was written to it.
    ~PXCrashReporter() override;

    // Opens the report file, installs the handler, then sends what earlier runs left. Once.
    void start();
    bool isStarted() const { return m_started; }

    const Config &config() const { return m_config; }
    QString directory() const { return m_directory; }
    QString reportPath() const { return m_reportPath; }
    // Reports of earlier runs still on disk, oldest first.
    QStringList pendingReports() const;
    // Whether the previous run ended in a crash (a report of it was found at the start).
    bool previousRunCrashed() const { return m_previousRunCrashed; }
    bool isSending() const { return !m_queue.isEmpty() || m_reply; }

Q_SIGNALS:
    // Every pending report was sent or given up on, for this start.
    void sendingFinished(int sent, int failed);

private:
    void collectPending();
    void sendNext();
    void sendFinished(QNetworkReply *reply, const QString &path);

    Config m_config;
    QString m_directory;
    QString m_reportPath;
    int m_reportFd = -1;
    bool m_started = false;
    bool m_previousRunCrashed = false;
    QStringList m_queue;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    int m_sent = 0;
    int m_failed = 0;
};
