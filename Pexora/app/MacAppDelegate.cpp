/*
 * Sets up the process-wide look and the work that follows launch. applicationWillFinishLaunching
 * installs the Fusion style and the palette from darkPalette before any window is built.
 * applicationDidFinishLaunching builds and starts the crash reporter from the configuration kept
 * since construction, then queues the main-window check for a later turn of the event loop.
 */
#include "Pexora/app/MacAppDelegate.h"

#include "Pexora/app/PXCommands.h"
#include "Pexora/ui/PXTheme.h"

#include <QApplication>
#include <QStyleFactory>

MacAppDelegate::MacAppDelegate(PXCrashReporter::Config crashConfig, QObject *parent)
    : QObject(parent)
    , m_crashConfig(std::move(crashConfig))
{
}

MacAppDelegate::~MacAppDelegate() = default;

QPalette MacAppDelegate::darkPalette()
{
    // The darkest tones of the background's mesh, so that menus and alerts sit with the screens.
    const QColor window(12, 18, 33);
    const QColor base(8, 12, 24);
    const QColor raised(22, 30, 50);
    const QColor text(235, 240, 250);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, raised);
    p.setColor(QPalette::ToolTipBase, raised);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, PXTheme::textTertiary);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(44, 56, 84));
    p.setColor(QPalette::Midlight, QColor(32, 42, 66));
    p.setColor(QPalette::Mid, QColor(24, 32, 52));
    p.setColor(QPalette::Dark, QColor(6, 9, 18));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, PXTheme::blue);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, PXTheme::accent);
    p.setColor(QPalette::LinkVisited, PXTheme::sky);
    // Disabled text in windows, fields and buttons takes the tertiary text colour, so greyed items
    // stand apart from live ones.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, PXTheme::textTertiary);
    }
    // A disabled selection uses the raised tone instead of PXTheme::blue, so it does not look
    // active.
    p.setColor(QPalette::Disabled, QPalette::Highlight, raised);
    return p;
}

void MacAppDelegate::applicationWillFinishLaunching()
{
    // Fusion draws from the palette alone, so no desktop theme can bring back a light look.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(darkPalette());
    // applicationShouldTerminateAfterLastWindowClosed returns true, so the event loop ends when
    // the last window closes.
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

void MacAppDelegate::applicationDidFinishLaunching()
{
    // A second call keeps the running reporter instead of building and starting another.
    if (!m_crashReporter) {
        m_crashReporter = std::make_unique<PXCrashReporter>(m_crashConfig);
        m_crashReporter->start();
    }
    // Queued, so the check runs only after this call has returned and sees the windows shown
    // before the event loop reaches it.
    QMetaObject::invokeMethod(this, [] { reopenMainWindowIfNeeded(); }, Qt::QueuedConnection);
}
