/*
 * Shares what the screenshot tools need. Options registers --out, --size and --state on a
 * QCommandLineParser and reads their values back after parsing. shoot() captures a widget's window
 * as an image.
 */
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <QWindow>

// What the screenshot tools share: the options --out, --size and --state, and the shot itself.
namespace PXScreenshotTool {

// The window as the display shows it (under Xvfb), or as it renders itself (offscreen).
inline QImage shoot(QWidget &window)
{
    // On a display platform with a native window, this grabs what the screen shows for that
    // window. On offscreen, or when the grab gives a null image, the widget renders itself
    // instead.
    QImage shot;
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && window.windowHandle())
        shot = window.windowHandle()->screen()->grabWindow(window.winId()).toImage();
    if (shot.isNull())
        shot = window.grab().toImage();
    return shot;
}

class Options
{
public:
    // Construct this before the parser processes the arguments, since it adds the help option and
    // the three options. The defaults are "." for --out, 1120x780 for --size, and the caller's
    // states for --state.
    Options(QCommandLineParser &parser, const QString &defaultStates)
        : m_out(QStringLiteral("out"), QStringLiteral("Directory for the PNG files."), QStringLiteral("dir"),
                QStringLiteral("."))
        , m_size(QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"),
                 QStringLiteral("1120x780"))
        , m_state(QStringLiteral("state"), QStringLiteral("States to shoot, comma-separated."), QStringLiteral("states"),
                  defaultStates)
    {
        parser.addHelpOption();
        parser.addOptions({m_out, m_size, m_state});
    }

    QDir out(const QCommandLineParser &parser) const { return QDir(parser.value(m_out)); }
    QSize size(const QCommandLineParser &parser) const
    {
        const QStringList wh = parser.value(m_size).split(QLatin1Char('x'));
        // "800x600" gives 800 by 600, while "800" or "1x2x3" falls back to 1120x780. A non-numeric
        // part converts to 0, as in "ax600", which gives 0 by 600.
        return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize(1120, 780);
    }
    QStringList states(const QCommandLineParser &parser) const
    {
        // Empty items are dropped, so "a,,b" gives a and b.
        return parser.value(m_state).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

private:
    QCommandLineOption m_out;
    QCommandLineOption m_size;
    QCommandLineOption m_state;
};

} // namespace PXScreenshotTool
