#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

// The named text styles of the interface. Sizes are the platform's dark-UI text sizes in points,
// taken as logical pixels so that every padding around a text keeps its proportion.
enum class PXTextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

enum class PXFontDesign { standard, monospaced, rounded };

namespace PXTextStyles {

struct Spec {
    qreal pixelSize = 0;
    QFont::Weight weight = QFont::Normal;
    friend bool operator==(const Spec &, const Spec &) = default;
};

Spec spec(PXTextStyle style);
QString name(PXTextStyle style);

// The style's font, optionally at another weight (the style's own weight otherwise).
QFont font(PXTextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
           PXFontDesign design = PXFontDesign::standard);
// A system font of an explicit size.
QFont systemFont(qreal pixelSize, QFont::Weight weight, PXFontDesign design = PXFontDesign::standard);
// Extra spacing between characters, in points.
QFont tracked(QFont font, qreal tracking);

// Width of `text` when its digits are set in cells of equal width, so that changing numbers do
// not jitter (the bundled sans has proportional figures and Qt 6.4 cannot switch features).
qreal advance(const QFont &font, const QString &text, bool monospacedDigits);
// Draws `text` from the left end of its baseline; `text` is always plain text.
void drawText(QPainter &painter, QPointF baselineLeft, const QFont &font, const QString &text,
              bool monospacedDigits);

} // namespace PXTextStyles
