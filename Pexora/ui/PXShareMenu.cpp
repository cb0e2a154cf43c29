/*
 * Builds the share menu's two actions, whose handlers both read the link that setLink stores and
 * uses to enable or disable them. The copy action puts the link's text on the clipboard. The mail
 * action builds a mailto URL and hands it to DesktopOpener together with the window the menu hangs
 * from.
 */
#include "Pexora/ui/PXShareMenu.h"

#include "Pexora/ui/DesktopOpener.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXTheme.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// The window the menu was opened from: a menu is a window of its own, and so is a menu it hangs
// from.
QWidget *ownerWindow(const QMenu *menu)
{
    QWidget *widget = menu->parentWidget();
    // Climbs past any menus so that a submenu still finds the window behind its outermost menu;
    // the result is null when no widget remains.
    while (qobject_cast<QMenu *>(widget))
        widget = widget->parentWidget();
    return widget ? widget->window() : nullptr;
}

} // namespace

PXShareMenu::PXShareMenu(const QUrl &link, QWidget *parent) : QMenu(parent)
{
    setStyleSheet(menuStyleSheet());
    m_copy = addAction(QStringLiteral("Copy Link"));
    m_mail = addAction(QStringLiteral("Email Link\u2026"));
    connect(m_copy, &QAction::triggered, this, [this] {
        // An invalid link is ignored here as well as through the action's disabled state.
        if (m_link.isValid())
            QGuiApplication::clipboard()->setText(m_link.toString());
    });
    connect(m_mail, &QAction::triggered, this, [this] {
        if (m_link.isValid())
            DesktopOpener::openOrSay(mailDraftURL(m_link), ownerWindow(this));
    });
    // Runs last, once both actions exist, because it sets their enabled state.
    setLink(link);
}

void PXShareMenu::setLink(const QUrl &link)
{
    m_link = link;
    m_copy->setEnabled(link.isValid());
    m_mail->setEnabled(link.isValid());
}

QString PXShareMenu::shareMessage()
{
    return QStringLiteral("Check out Pexora \u2014 find cameras that might be spying on you.");
}

QUrl PXShareMenu::mailDraftURL(const QUrl &link)
{
    QUrl url(QStringLiteral("mailto:"));
    // Percent-encoded in full, so that no character of the text can start another field.
    const QByteArray body = QUrl::toPercentEncoding(shareMessage() + QStringLiteral("\n\n") + link.toString(QUrl::FullyEncoded));
    url.setQuery(QStringLiteral("body=") + QString::fromLatin1(body), QUrl::StrictMode);
    return url;
}

QString PXShareMenu::menuStyleSheet()
{
    // %1 is the menu background taken from the background mesh at one point, %2 a faint white used
    // for the border and separators, %3 white text, %4 a translucent accent for the selected item
    // and %5 the tertiary text of disabled items. Translucent colours use HexArgb so that their
    // alpha reaches the stylesheet.
    return QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 5px; color: %3; }"
                          "QMenu::item { padding: 6px 18px 6px 12px; border-radius: 5px; }"
                          "QMenu::item:selected { background: %4; color: %3; }"
                          "QMenu::item:disabled { color: %5; }"
                          "QMenu::separator { height: 1px; background: %2; margin: 4px 6px; }")
        .arg(PXBackground::meshColorAt(QPointF(0.5, 0.2)).name(), PXTheme::withOpacity(PXTheme::white, 0.12).name(QColor::HexArgb),
             PXTheme::white.name(), PXTheme::withOpacity(PXTheme::accent, 0.28).name(QColor::HexArgb),
             PXTheme::textTertiary.name());
}
