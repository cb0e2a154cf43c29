#pragma once

#include "Pexora/ui/PXButton.h"

#include <QColor>
#include <QString>

#include <functional>

class PXLiveDot;
class PXScannerViewModel;

// The card at the top of the device list: the state of the scan with a live dot in the scan's
// colour, the three counts, and a chevron; clicking it leads back to the summary. It follows the
// view model by itself.
class PXScanStatusCard : public PXButton
{
    Q_OBJECT
public:
    static constexpr qreal padding = 14;
    static constexpr qreal spacing = 14;
    static constexpr qreal dotPlate = 34;
    static constexpr qreal dotFrame = 20;
    static constexpr qreal textSpacing = 5;
    static constexpr qreal countSpacing = 14;
    static constexpr qreal countInnerSpacing = 4;
    static constexpr qreal countDot = 6;
    static constexpr qreal cornerRadius = 18;

    enum class CountLayout { labelled, bare };

    struct State {
        bool isScanning = false;
        bool scanIncomplete = false;
        qint64 cameras = 0;
        qint64 possible = 0;
        qint64 other = 0;
        friend bool operator==(const State &, const State &) = default;
    };

    PXScanStatusCard(PXScannerViewModel &viewModel, std::function<void()> onTap, QWidget *parent = nullptr);

    State state() const { return m_state; }

    // "Scanning network…" while scanning, else "Scan incomplete" or "Scan complete".
    static QString stateText(const State &state);
    // Accent while scanning; red with cameras; orange with possible cameras or an incomplete
    // scan; green otherwise.
    static QColor cardTint(const State &state);
    static QString accessibilityLabel(const State &state);
    // The counts with their labels when they fit `width`, else without.
    static CountLayout countLayout(const State &state, qreal width);
    static qreal countLineWidth(const State &state, CountLayout layout);
    // An integer in the user's locale, with its grouping separator.
    static QString countText(qint64 value);

    CountLayout currentCountLayout() const;
    PXLiveDot *liveDot() const { return m_dot; }

private:
    void refresh();

    PXScannerViewModel &m_viewModel;
    State m_state;
    QWidget *m_label = nullptr;
    PXLiveDot *m_dot = nullptr;
};
