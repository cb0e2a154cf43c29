#pragma once

#include "Pexora/ui/PXTextStyle.h"

#include <QColor>
#include <QLabel>

#include <optional>

// A text in one of the text styles and a palette colour. Always plain text: whatever a caller
// passes, device names included, is shown verbatim and never interpreted as markup.
class PXLabel : public QLabel
{
    Q_OBJECT
public:
    PXLabel(const QString &text, PXTextStyle style, const QColor &color, QWidget *parent = nullptr);

    PXLabel &setWeight(QFont::Weight weight);
    PXLabel &setDesign(PXFontDesign design);
    PXLabel &setTracking(qreal tracking);
    PXLabel &setUpperCase(bool upper);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

private:
    void applyFont();

    PXTextStyle m_style;
    std::optional<QFont::Weight> m_weight;
    PXFontDesign m_design = PXFontDesign::standard;
    qreal m_tracking = 0;
    bool m_upperCase = false;
    QColor m_color;
};
