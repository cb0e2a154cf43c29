#pragma once

#include <QRegion>
#include <QStringList>
#include <QWidget>

class PXButton;
class PXRadarView;

// The start page of the main window, shown once the permissions are settled: the wordmark with
// a live "Ready" pill and the Account button, an idle radar with a large pulsing play button in
// its middle, what the scan does, the probe families, and Start Scan. The play button, Start
// Scan and the Scan menu all ask the owner to start the scan. Main thread.
class PXReadyView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 560;
    static constexpr int radarMaxWidth = 320;
    static constexpr qreal playButtonSide = 104;
    static constexpr double ringPeriod = 2.2;    // seconds per ring, growing and fading
    static constexpr double breathPeriod = 1.6;  // seconds each way
    static constexpr qreal ringMaxScale = 1.9;
    static constexpr qreal ringRestOpacity = 0.8;
    static constexpr qreal breathMin = 0.98;
    static constexpr qreal breathMax = 1.03;
    static constexpr qreal playShadowRadius = 26;
    static constexpr qreal playShadowOpacity = 0.6;

    static QStringList probeChips();
    static QString probesAccessibleName();
    static QString explanation();

    // The play button's look `elapsed` seconds after the pulse began; with no pulse, at rest.
    struct PulseFrame {
        qreal ringScale = 1;
        qreal ringOpacity = ringRestOpacity;
        qreal buttonScale = breathMin;
        friend bool operator==(const PulseFrame &, const PulseFrame &) = default;
    };
    static PulseFrame pulseFrame(bool pulse, double elapsed);

    explicit PXReadyView(QWidget *parent = nullptr);
    ~PXReadyView() override;

    // Set at the first showing unless motion is reduced; it never goes back.
    bool pulse() const { return m_pulse; }
    // The play button animates now (pulsing, shown).
    bool isAnimating() const;
    PulseFrame currentPulseFrame() const;

    // The part of the pulse ring's surroundings repainted for a ring of `radius` (its outer
    // edge) and `lineWidth`: bands along the ring, never the disc inside it.
    static QRegion ringRegion(QPointF centre, qreal radius, qreal lineWidth);

    PXButton *playButton() const { return m_playButton; }
    PXButton *startButton() const { return m_startButton; }
    PXButton *accountButton() const { return m_accountButton; }
    PXRadarView *radar() const { return m_radar; }

Q_SIGNALS:
    // Play button or Start Scan.
    void startScanRequested();
    // The Account button: the owner opens the settings window.
    void accountRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();
    void frameTick();

    PXRadarView *m_radar = nullptr;
    PXButton *m_playButton = nullptr;
    PXButton *m_startButton = nullptr;
    PXButton *m_accountButton = nullptr;
    QWidget *m_playHalo = nullptr;
    QWidget *m_playFace = nullptr;
    QWidget *m_pacer = nullptr;
    bool m_pulse = false;
    double m_pulseStart = 0;
    qreal m_lastOuter = 0;
    qreal m_lastInner = 0;
    int m_lastStep = -1;
};
