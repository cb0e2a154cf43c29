#pragma once

#include <QMenu>
#include <QUrl>

// Sharing the product's page. There is no system share sheet here, so sharing is a small menu:
// copy the link to the clipboard, or start a message in the user's mail program with the share
// text and the link (no subject); when no mail program takes it, a message over the window the
// menu was opened from says so. Both entries are disabled without a link.
class PXShareMenu : public QMenu
{
    Q_OBJECT
public:
    explicit PXShareMenu(const QUrl &link, QWidget *parent = nullptr);

    void setLink(const QUrl &link);
    QUrl link() const { return m_link; }

    QAction *copyAction() const { return m_copy; }
    QAction *mailAction() const { return m_mail; }

    static QString shareMessage();
    // "mailto:" with a body of the share text and the link.
    static QUrl mailDraftURL(const QUrl &link);
    // The dark look of every menu of the scanner screens.
    static QString menuStyleSheet();

private:
    QUrl m_link;
    QAction *m_copy = nullptr;
    QAction *m_mail = nullptr;
};
