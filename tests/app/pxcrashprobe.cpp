// The crash reporter in a process of its own, for tst_PXCrashReporter:
//   pxcrashprobe DIR segv|abort|fpe|bus|overflow|clean|hold
//   pxcrashprobe DIR send ENDPOINT [testmode]
// It starts a reporter keeping its reports in DIR, prints "ready", then does what it is told.
#include "Pexora/app/PXCrashReporter.h"

#include <QCoreApplication>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

volatile int sink = 0;

[[gnu::noinline]] int recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth < 0)
        return 0;
    return recurse(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString how = args[2];

    PXCrashReporter::Config config;
    config.directory = args[1];
    config.identity = "identifier: com.vornel.Pexora.test\nversion: 1.0.0 (1)\n";
    config.sendReports = how == QLatin1String("send") && !args.contains(QLatin1String("testmode"));
    if (how == QLatin1String("send") && args.size() > 3)
        config.endpoint = QUrl(args[3]);
    config.requestTimeout = std::chrono::milliseconds(2000);
    PXCrashReporter reporter(config);

    if (how == QLatin1String("send")) {
        QObject::connect(&reporter, &PXCrashReporter::sendingFinished, &app, [&app](int sent, int failed) {
            std::printf("sent %d failed %d\n", sent, failed);
            app.quit();
        });
        reporter.start();
        std::printf("ready %s\n", reporter.previousRunCrashed() ? "crashed" : "clean");
        std::fflush(stdout);
        if (!reporter.isSending()) {
            std::printf("sent 0 failed 0\n");
            return 0;
        }
        return app.exec();
    }

    reporter.start();
    std::printf("ready\n");
    std::fflush(stdout);
    if (how == QLatin1String("segv"))
        *reinterpret_cast<volatile int *>(quintptr(sink) + 16) = 1; // an unmapped page, not null: sanitizers stay out
    else if (how == QLatin1String("abort"))
        std::abort();
    else if (how == QLatin1String("fpe"))
        std::raise(SIGFPE);
    else if (how == QLatin1String("bus"))
        std::raise(SIGBUS);
    else if (how == QLatin1String("overflow"))
        sink = recurse(0);
    else if (how == QLatin1String("hold"))
        QThread::sleep(60);
    return 0;
}
