#pragma once

#include "Pexora/engine/PXScanStatus.h"
#include "Pexora/engine/PXScannerSection.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class PXScanStatusCard;
class PXScannerItemView;
class PXScannerViewModel;
class PXSectionHeader;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;
class ScannerRouter;

// The scrolling content of the scanner's sidebar: the status card, then one section per item
// type with its header (title, count, and a status pill while the source is at work) and a card
// per row. Clicking a device card shows it through the router; the highlighted row carries the
// accent border. While the user scrolls, the view model holds back new snapshots so that rows do
// not move under the pointer.
//
// Cards are kept by row identifier across snapshots: a snapshot that alters one device redraws
// that one card, and the others stay as they are. Every card is built when its row arrives.
class PXScannerDeviceList : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int spacing = 10;
    static constexpr int marginH = 16;
    static constexpr int marginTop = 4;
    static constexpr int marginBottom = 32;
    static constexpr int statusCardBelow = 6;
    static constexpr int headerAbove = 14;
    static constexpr int headerBelow = 2;
    // Scrolling counts as over once this long has passed without scroll activity.
    static constexpr int scrollIdleMs = 180;
    static constexpr double scrollResponse = 0.2;
    static constexpr double scrollDampingFraction = 0.85;

    // `router` receives row clicks; it may be null (no row opens then).
    PXScannerDeviceList(PXScannerViewModel &viewModel, ScannerRouter *router, std::function<void()> onShowSummary,
                        QWidget *parent = nullptr);
    ~PXScannerDeviceList() override;

    // The row to highlight; none highlights nothing.
    void setSelection(const std::optional<QString> &selection);
    const std::optional<QString> &selection() const { return m_selection; }

    // Scrolls by the least amount that shows the row, with the scroll spring unless motion is reduced.
    void revealRow(const QString &rowID, bool animated = true);

    // The rows of a section that are not placeholders.
    static qint64 sectionCount(const PXScannerSection &section);
    // A pill only for a status that is present and active (scanning or found).
    static bool showsStatusPill(const std::optional<PXScanStatus> &status);

    PXScanStatusCard *statusCard() const { return m_statusCard; }
    // The card of a row; null when the list shows no such row.
    PXScannerItemView *cardFor(const QString &rowID) const;
    PXSectionHeader *headerFor(PXScannerItemType type) const;
    // Row identifiers in list order.
    QStringList rowOrder() const { return m_rowOrder; }
    bool isScrollActive() const { return m_scrollActive; }
    // Opens the row as a click on its card does.
    void openRow(const QString &rowID);

Q_SIGNALS:
    // The user scrolled, or stopped scrolling.
    void scrollActiveChanged(bool active);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct SectionWidgets {
        QWidget *holder = nullptr;
        PXSectionHeader *header = nullptr;
    };


    void rebuild();
    void refreshHeaders();
    PXScannerItemView *makeCard(const PXScannerRow &row);
    void setScrollActive(bool active);
    void scrollActivity();

    PXScannerViewModel &m_viewModel;
    QPointer<PXScannerViewModel> m_viewModelGuard;
    QPointer<ScannerRouter> m_router;
    std::optional<QString> m_selection;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
    PXScanStatusCard *m_statusCard = nullptr;
    QMap<PXScannerItemType, SectionWidgets> m_sections;
    QHash<QString, PXScannerItemView *> m_cards;
    QStringList m_rowOrder;
    QList<QWidget *> m_order; // the laid-out sections and cards
    QTimer *m_scrollIdle = nullptr;
    QVariantAnimation *m_scrollAnimation = nullptr;
    bool m_scrollActive = false;
    bool m_sliderDown = false;
};
