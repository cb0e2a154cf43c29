#pragma once

#include "QuorixCore/QuorixLink.h"

#include <QObject>

#include <functional>

// Opens links for the Our Apps screen and says whether the system handled each one. A link is
// handled only when something on this system takes it; the answer comes later, on the main
// thread, exactly once.
class LinkOpener
{
public:
    using Handled = std::function<void(bool handled)>;

    virtual ~LinkOpener() = default;
    virtual void open(const QuorixLink &link, Handled done) = 0;
};

// The desktop's opener. Web and mail links go straight to the desktop (DesktopOpener, which runs
// xdg-open and reads whether anything took the link), like the web sign-in: xdg-open finds a
// browser through fallbacks of its own ($BROWSER, the desktop's tools) that no handler query would
// see. For the store schemes it first asks which program takes the scheme (`xdg-mime query default
// x-scheme-handler/<scheme>`, run without a shell) and opens the link only when there is one, so
// that the caller's https fallback can take over. A link the rule for service links refuses is not
// handled.
class DesktopLinkOpener : public QObject, public LinkOpener
{
    Q_OBJECT
public:
    explicit DesktopLinkOpener(QObject *parent = nullptr);

    void open(const QuorixLink &link, Handled done) override;

    // The program that answers the question; tests put a script of their own there.
    void setQueryProgram(const QString &program) { m_queryProgram = program; }
    // How a link with a handler is opened: answers later whether anything took it. DesktopOpener
    // by default.
    using Launcher = std::function<void(const QUrl &, Handled)>;
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

private:
    QString m_queryProgram = QStringLiteral("xdg-mime");
    Launcher m_launcher;
};
