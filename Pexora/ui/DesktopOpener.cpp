#include "Pexora/ui/DesktopOpener.h"

#include "Pexora/ui/PXUiLog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

std::chrono::milliseconds &patienceSetting()
{
    static std::chrono::milliseconds value = DesktopOpener::defaultPatience;
    return value;
}

// The xdg-open processes still running. A QProcess kills its child when it is destroyed, so each
// lives until its process ends, however long that is. The set is never freed, so that the ones
// still running when the program ends stay reachable and are not reported as leaks.
QSet<QProcess *> &running()
{
    static auto *processes = new QSet<QProcess *>;
    return *processes;
}

bool isMailLink(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
}

} // namespace

void DesktopOpener::setPatience(std::chrono::milliseconds patience)
{
    patienceSetting() = patience;
}

std::chrono::milliseconds DesktopOpener::patience()
{
    return patienceSetting();
}

int DesktopOpener::runningCount()
{
    return int(running().size());
}

QString DesktopOpener::notOpenedText(const QUrl &url)
{
    if (isMailLink(url))
        return QCoreApplication::translate("DesktopOpener", "No program on this computer opens mail links.");
    return QCoreApplication::translate("DesktopOpener", "No program on this computer opens web links.");
}

void DesktopOpener::open(const QUrl &url, const QObject *context, Answer done)
{
    const QObject *receiver = context ? context : QCoreApplication::instance();
    // The answer always comes from the event loop, once, and only to a receiver still there.
    auto answered = std::make_shared<bool>(false);
    auto answer = [guard = QPointer<const QObject>(receiver), answered, done = std::move(done),
                   scheme = url.scheme()](bool opened) {
        if (*answered)
            return;
        *answered = true;
        qCDebug(lcUi) << "link" << (opened ? "opened" : "not opened") << "scheme" << scheme;
        if (!guard || !done)
            return;
        QMetaObject::invokeMethod(
            const_cast<QObject *>(guard.data()),
            [guard, done, opened] {
                if (guard)
                    done(opened);
            },
            Qt::QueuedConnection);
    };

    // A relative link would reach xdg-open as a file name, or as an option when it starts with '-'.
    if (!url.isValid() || url.isRelative()) {
        answer(false);
        return;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        QTimer::singleShot(0, receiver, [url, answer] { answer(QDesktopServices::openUrl(url)); });
        return;
    }

    // No parent: the process must not end with whatever asked for it.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    // Nothing of what it says is needed, and a text browser it starts must not read our input.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    running().insert(process);
    const auto ended = [process] {
        running().remove(process);
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [answer, ended](int exitCode, QProcess::ExitStatus status) {
                         const bool opened = status == QProcess::NormalExit && exitCode == 0;
                         if (!opened)
                             qCInfo(lcUi) << "xdg-open opened nothing; exit status"
                                          << (status == QProcess::NormalExit ? exitCode : -1);
                         answer(opened);
                         ended();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [answer, ended](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // the end comes through finished
        qCInfo(lcUi) << "xdg-open could not be started";
        answer(false);
        ended();
    });
    // Still running: it waits on a browser in the foreground, which took the link.
    QTimer::singleShot(patienceSetting(), process, [answer] { answer(true); });
    process->start();
}

void DesktopOpener::openOrSay(const QUrl &url, QWidget *over)
{
    if (url.isValid() && !url.isEmpty())
        open(url, nullptr, sayWhenNotOpened(url, over));
}

DesktopOpener::Answer DesktopOpener::sayWhenNotOpened(const QUrl &url, QWidget *over)
{
    // The window is taken at the press; it may be gone by the answer.
    QPointer<QWidget> parent(over ? over : QApplication::activeWindow());
    return [url, parent](bool opened) {
        if (opened)
            return;
        qCInfo(lcUi) << "nothing on this computer opened the" << url.scheme() << "link";
        showNotOpened(url, parent);
    };
}

QMessageBox *DesktopOpener::showNotOpened(const QUrl &url, QWidget *over)
{
    // The address, so that it can be copied or typed elsewhere; an address from outside (an
    // update feed's page) is cut short rather than stretching the message. A mail draft without
    // a recipient has none to show.
    constexpr int longestAddress = 160;
    QString address = isMailLink(url) ? url.path() : url.toDisplayString();
    if (address.size() > longestAddress)
        address = address.left(longestAddress / 2) + QChar(0x2026) + address.right(longestAddress / 2 - 1);
    QString text = notOpenedText(url);
    if (!address.isEmpty())
        text += QStringLiteral("\n\n") + QCoreApplication::translate("DesktopOpener", "Address: %1").arg(address);
    // One plain-text label: the informative label of a message box would take rich text.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Pexora"), QString(), QMessageBox::Ok, over);
    box->setObjectName(QLatin1String(notOpenedAlertName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open();
    return box;
}
