#pragma once

#include <QWidget>

class PXBackground;
class PXButton;
class PXCardBackground;
class PXLiveDot;
class PXPill;
class PXRadarView;
class PXRadarEmblem;
class StatusPill;
class QGridLayout;
class QVBoxLayout;

// Every component of the design system in its states, on the product background: the window
// that screenshots and the pixel probes are taken from.
class PXGallery : public QWidget
{
    Q_OBJECT
public:
    enum class Scene {
        all,   // the whole gallery
        radar, // one sweeping radar on the background, for measuring its cost
        tick,  // a 20-point widget that repaints (nothing) on every frame: the fixed cost of a frame
    };

    explicit PXGallery(Scene scene = Scene::all, QWidget *parent = nullptr);

    PXBackground *background() const { return m_background; }
    PXRadarView *scanningRadar() const { return m_scanningRadar; }
    PXRadarView *completeRadar() const { return m_completeRadar; }
    PXPill *accentPill() const { return m_accentPill; }
    PXButton *primaryButton() const { return m_primaryButton; }
    PXButton *disabledPrimaryButton() const { return m_disabledPrimary; }
    StatusPill *scanningPill() const { return m_scanningPill; }
    PXLiveDot *activeDot() const { return m_activeDot; }

private:
    QWidget *buildIdentityColumn();
    QWidget *buildComponentsColumn();
    QWidget *buildRadarColumn();
    QWidget *buildPaletteCard();
    QWidget *buildTypeCard();
    QWidget *buildChipsCard();
    QWidget *buildGaugesCard();
    QWidget *buildRowsCard();
    QWidget *buildRadarCard();
    QWidget *buildButtonsCard();
    PXCardBackground *card(const QString &title, QVBoxLayout **body);

    PXBackground *m_background = nullptr;
    PXRadarView *m_scanningRadar = nullptr;
    PXRadarView *m_completeRadar = nullptr;
    PXPill *m_accentPill = nullptr;
    PXButton *m_primaryButton = nullptr;
    PXButton *m_disabledPrimary = nullptr;
    StatusPill *m_scanningPill = nullptr;
    PXLiveDot *m_activeDot = nullptr;
};
