#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PXBackground;
class PXButton;
class PXLabel;
class PXLiveDot;
class PXPlainButton;
class PXRadarEmblem;
class PXRadarView;
class QTimer;

// The verdict panel of a scan: it reduces the three device counts and the two scan flags to one of
// four verdicts and shows it as a radar with an emblem, a headline, a sentence, three count tiles
// and a note on what a network scan cannot see, with actions to show the live list and to scan
// again. It owns no model and starts nothing: the screen that builds it feeds it the scan's state
// and decides what its two actions do.
//
// During a scan the live-results button appears only once the counts have been still for the
// reveal delay; once a scan has ended it stays for the panel's lifetime.
class PXScannerSummaryView : public QWidget
{
    Q_OBJECT
public:
    enum class Verdict { found, possible, incomplete, clear };
    enum class Feedback { success, warning };

    struct State {
        qint64 cameras = 0;  // confirmed and likely cameras
        qint64 possible = 0; // possible cameras
        qint64 other = 0;    // unknown and other devices
        bool isScanning = false;
        bool scanIncomplete = false;
        friend bool operator==(const State &, const State &) = default;
    };

    static constexpr int defaultRevealDelayMs = 5000;
    static constexpr int maxWidth = 560;
    static constexpr int radarMaxSide = 300;
    static constexpr qreal emblemSize = 92;

    PXScannerSummaryView(const State &state, std::function<void()> onViewDetails, std::function<void()> onRescan,
                         bool showsViewDetails, QWidget *parent = nullptr);
    ~PXScannerSummaryView() override;

    const State &state() const { return m_state; }
    void setState(const State &state);

    // The rules, as pure functions of the state.
    static Verdict verdict(const State &state);
    static QColor verdictTint(Verdict verdict);
    // The live dot and the background glow: the accent while scanning with no camera evidence yet.
    static QColor panelTint(const State &state);
    static QString title(const State &state);
    static QString subtitle(const State &state);
    static QString emblemSymbol(Verdict verdict);
    // What the radar says, for accessibility.
    static QString statusLabel(const State &state);
    // The caption over the radar: "Live Scan", "Scan Complete", or "Scan Incomplete" for a scan
    // that did not see everything (a stopped scan included).
    static QString statusText(const State &state);
    // None while scanning.
    static std::optional<QString> limitationNote(const State &state);
    static QString liveResultsText(bool isScanning);
    // A count tile: its number in the user's locale, white from 1 up and grey at 0, on a card
    // tinted in the tile's colour from 1 up.
    static QString tileValueText(qint64 value);
    static QColor tileValueColor(qint64 value);
    static std::optional<QColor> tileCardTint(qint64 value, const QColor &tint);

    bool showsViewDetails() const { return m_showsViewDetails; }
    bool detailsButtonVisible() const { return m_detailsButtonVisible; }
    // Whether the live-results button is offered now.
    bool isViewDetailsOffered() const;
    bool isRevealTimerRunning() const;
    // The inactivity time after which the live-results button appears during a scan.
    void setRevealDelay(int milliseconds);

    // Parts, for tests and the screens.
    PXRadarView *radar() const { return m_radar; }
    PXRadarEmblem *emblem() const { return m_emblem; }
    PXButton *viewDetailsButton() const { return m_viewDetails; }
    PXPlainButton *rescanButton() const { return m_rescan; }
    PXLabel *titleLabel() const { return m_title; }
    PXLabel *subtitleLabel() const { return m_subtitle; }
    PXLabel *noteLabel() const { return m_note; }
    PXLabel *statusLabelWidget() const { return m_statusText; }
    QList<QWidget *> tiles() const { return m_tiles; }

Q_SIGNALS:
    // A scan has just ended: warning when it found cameras, success otherwise.
    void feedbackRequested(PXScannerSummaryView::Feedback feedback);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void restartInactivityTimer();
    void inactivityElapsed();
    void refresh(bool animated);
    void refreshActions(bool animated);

    State m_state;
    std::function<void()> m_onViewDetails;
    std::function<void()> m_onRescan;
    bool m_showsViewDetails;
    bool m_detailsButtonVisible = false;
    QTimer *m_inactivityTask = nullptr;

    PXBackground *m_background = nullptr;
    PXLiveDot *m_dot = nullptr;
    PXLabel *m_statusText = nullptr;
    QWidget *m_radarBlock = nullptr;
    PXRadarView *m_radar = nullptr;
    QWidget *m_emblemHolder = nullptr;
    PXRadarEmblem *m_emblem = nullptr;
    PXLabel *m_title = nullptr;
    PXLabel *m_subtitle = nullptr;
    QList<QWidget *> m_tiles;
    PXLabel *m_note = nullptr;
    QWidget *m_viewDetailsHolder = nullptr;
    PXButton *m_viewDetails = nullptr;
    QWidget *m_rescanHolder = nullptr;
    PXPlainButton *m_rescan = nullptr;
};
