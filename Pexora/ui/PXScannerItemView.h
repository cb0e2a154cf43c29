#pragma once

#include "Pexora/engine/PXScannerRow.h"
#include "Pexora/ui/PXSpring.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

class QPainter;

// One entry of the device list, drawn from its row alone: a found device as a card with its
// symbol badge, name, description, verdict and confidence (the device row), or the "Scanning…"
// placeholder with a spinner (the placeholder row). It holds no state beyond the row and whether
// the list highlights it, and performs no action of its own: it is a card button in the card
// style (a press shrinks and dims it) whose clicks the list acts on. One widget per row, so that
// long lists stay light.
//
// Whatever a device named itself is drawn as plain text, on one line, with control and direction
// characters removed.
class PXScannerItemView : public QAbstractButton
{
    Q_OBJECT
public:
    // Device row metrics.
    static constexpr qreal paddingH = 14;
    static constexpr qreal paddingV = 13;
    static constexpr qreal spacing = 14;
    static constexpr qreal badgeSize = 46;
    static constexpr qreal textSpacing = 4;
    static constexpr qreal classificationTopPadding = 2;
    static constexpr qreal trailingMinSpacing = 4;
    static constexpr qreal confidenceSpacing = 5;
    static constexpr qreal meterSegmentWidth = 5;
    static constexpr qreal cornerRadius = 18;
    static constexpr qreal highlightWidth = 2;
    // Placeholder row metrics.
    static constexpr qreal placeholderPadding = 14;
    static constexpr qreal placeholderTextSpacing = 3;
    static constexpr qreal spinnerPlateRadius = 14;

    explicit PXScannerItemView(const PXScannerRow &row, QWidget *parent = nullptr);
    ~PXScannerItemView() override;

    const PXScannerRow &row() const { return m_row; }
    // Redraws only when the row differs; returns whether it did.
    bool setRow(const PXScannerRow &row);
    // How often the row changed since construction: a redraw check for tests.
    int rowChangeCount() const { return m_rowChanges; }

    // The list's selection border.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // What the row says, in the order a reader meets it.
    static QString displayName(const PXScannerRow &row);
    static QString displayDescription(const PXScannerRow &row);
    // The assessment and the description, each only when present and not empty, joined by ", ".
    static QString accessibilityValue(const PXScannerRow &row);
    // The classification's colour, which the badge, verdict line, percentage and meter take.
    static QColor tint(const PXScannerRow &row);
    // The card's tint: the classification's for the three camera verdicts, none otherwise.
    static std::optional<QColor> cardTint(const PXScannerRow &row);
    static bool showsClassificationLine(const PXScannerRow &row) { return row.assessment.has_value(); }
    static bool showsConfidence(const PXScannerRow &row) { return row.confidence >= 1; }
    static QString confidenceText(const PXScannerRow &row);
    static QString placeholderMessage();

    static qreal rowHeight(const PXScannerRow &row);
    static void paintRow(QPainter &painter, const QRectF &rect, const PXScannerRow &row, bool highlighted,
                         double spinnerTurn);

    // 0 released ... 1 pressed, along the press spring.
    qreal pressAmount() const;

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void applyRow();
    void updateSubscription();
    void pressChanged(bool pressed);

    PXScannerRow m_row;
    bool m_highlighted = false;
    int m_rowChanges = 0;
    PXSpring m_spring;
};
