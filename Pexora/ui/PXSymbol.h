#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <span>

class QPainter;

// System symbol names, as the screens use them, mapped to glyphs of the embedded Material Icons
// font. This is the one place that knows the mapping.
class PXSymbol
{
public:
    struct Entry {
        const char *name;     // the symbol name the screens use
        const char *material; // the Material Icons glyph name it stands for
        char16_t codepoint;
    };

    static std::span<const Entry> table();
    // Drawn for a name that is not in the table, so that a symbol never disappears.
    static const Entry &fallback();

    static bool isKnown(const QString &name);
    // The glyph of `name`, or of the fallback; never empty.
    static QString glyph(const QString &name);

    // The icon font at the size that matches a system symbol set in a text font of `pointSize`.
    static QFont font(qreal pointSize);
    static QString fontFamily();

    // Draws the symbol centred in `rect`.
    static void draw(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                     qreal pointSize);
    // The square side that the glyph of a symbol of `pointSize` occupies.
    static qreal glyphExtent(qreal pointSize);
};
