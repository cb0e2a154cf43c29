#include "Pexora/ui/PXLabel.h"

PXLabel::PXLabel(const QString &text, PXTextStyle style, const QColor &color, QWidget *parent)
    : QLabel(parent), m_style(style)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // Otherwise a label inherits its parent's role: inside a button that is ButtonText.
    setForegroundRole(QPalette::WindowText);
    setText(text);
    setColor(color);
    applyFont();
}

PXLabel &PXLabel::setWeight(QFont::Weight weight)
{
    m_weight = weight;
    applyFont();
    return *this;
}

PXLabel &PXLabel::setDesign(PXFontDesign design)
{
    m_design = design;
    applyFont();
    return *this;
}

PXLabel &PXLabel::setTracking(qreal tracking)
{
    m_tracking = tracking;
    applyFont();
    return *this;
}

PXLabel &PXLabel::setUpperCase(bool upper)
{
    m_upperCase = upper;
    applyFont();
    return *this;
}

void PXLabel::setColor(const QColor &color)
{
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void PXLabel::applyFont()
{
    QFont f = PXTextStyles::tracked(PXTextStyles::font(m_style, m_weight, m_design), m_tracking);
    // Upper case is a drawing attribute: the text itself, and what accessibility reads, stays.
    f.setCapitalization(m_upperCase ? QFont::AllUppercase : QFont::MixedCase);
    setFont(f);
}
