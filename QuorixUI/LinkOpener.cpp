/*
 * Decides for each link whether to hand it to the launcher, and answers through the Handled
 * callback in every case. Links the usability rule refuses, or whose lowercased scheme has other
 * characters, are refused on a later event-loop turn. https and mailto go straight to the
 * launcher. Any other scheme first runs the query program as a child process, and the link goes on
 * only after a clean exit with non-blank output.
 */
#include "QuorixUI/LinkOpener.h"

#include "QuorixUI/QuorixUILog.h"

#include "QuorixCore/OurApps.h"

#include "Pexora/ui/DesktopOpener.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace {

// After five seconds the query is killed and counted as finding no handler.
constexpr int queryTimeoutMs = 5000;
// Only the first 4096 bytes of the query's output are looked at, and any non-blank text there
// counts as a handler.
constexpr qint64 maxAnswerBytes = 4096;

} // namespace

DesktopLinkOpener::DesktopLinkOpener(QObject *parent)
    : QObject(parent), m_launcher([this](const QUrl &url, Handled done) { DesktopOpener::open(url, this, std::move(done)); })
{
}

void DesktopLinkOpener::open(const QuorixLink &link, Handled done)
{
    const QString scheme = link.scheme().toLower();
    // The scheme becomes part of an argument; only the letters a scheme may have get that far.
    static const QRegularExpression schemeForm(QStringLiteral("^[a-z][a-z0-9+.-]{0,63}$"));
    if (!OurApps::isLinkUsable(link) || !schemeForm.match(scheme).hasMatch()) {
        // Even a refusal goes through a zero-delay timer, so done never runs inside open() itself.
        QTimer::singleShot(0, this, [done] { done(false); });
        return;
    }
    if (scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        m_launcher(link.url(), std::move(done));
        return;
    }
    auto *query = new QProcess(this);
    query->setProgram(m_queryProgram);
    query->setArguments({QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    query->setProcessChannelMode(QProcess::SeparateChannels);
    // Finish, error and timeout can each fire, and a killed process reports both an error and a
    // finish. The shared flag lets the first of them decide and turns the rest into no-ops.
    auto answered = std::make_shared<bool>(false);
    auto answer = [this, query, done, answered, link](bool hasHandler) {
        if (*answered)
            return;
        *answered = true;
        query->deleteLater();
        if (hasHandler) {
            m_launcher(link.url(), done);
            return;
        }
        qCDebug(lcQuorixUi) << "link not handled: no program takes scheme" << link.scheme();
        done(false);
    };
    connect(query, &QProcess::finished, this, [query, answer](int exitCode, QProcess::ExitStatus status) {
        const QByteArray out = query->readAllStandardOutput().left(maxAnswerBytes).trimmed();
        answer(status == QProcess::NormalExit && exitCode == 0 && !out.isEmpty());
    });
    connect(query, &QProcess::errorOccurred, this, [answer](QProcess::ProcessError) { answer(false); });
    // The timer's context is the process, so once the answered process is deleted the timeout
    // never fires.
    QTimer::singleShot(queryTimeoutMs, query, [query, answer] {
        query->kill();
        answer(false);
    });
    query->start();
}
