#pragma once

#include <QUrl>
#include <QWidget>

class PXButton;
class QAbstractButton;

// The full-window notice shown while the service says this version is no longer supported:
// an update emblem on a still radar, the notice, and two ways to update: the built-in update
// check and the download page in the browser. It has no control that closes it; the owner
// removes it when the service no longer says so. It is opaque, so nothing below shows through
// or takes input. Main thread.
class PXUpdateRequiredOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 560;
    static constexpr int emblemBlockWidth = 240;
    static constexpr qreal emblemSize = 92;

    static QString title();
    static QString message();
    // Names the site the archive at `download` comes from; empty without a download link, when
    // the download button is hidden.
    static QString downloadTitle(const QUrl &download);

    explicit PXUpdateRequiredOverlay(QWidget *parent = nullptr);

    PXButton *updateButton() const { return m_updateButton; }
    QAbstractButton *downloadButton() const { return m_downloadButton; }

Q_SIGNALS:
    // "Check for Updates".
    void checkForUpdatesRequested();
    // The download button (shown only when the build sets a download link): the owner opens the
    // archive's address.
    void downloadRequested();

private:
    PXButton *m_updateButton = nullptr;
    QAbstractButton *m_downloadButton = nullptr;
};
