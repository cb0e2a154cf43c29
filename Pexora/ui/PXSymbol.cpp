/*
 * Maps the symbol names that screens pass in to glyphs of the Material Icons font and draws them.
 * Names are looked up by binary search in a table sorted by name. A name that is not in the table
 * gets a fallback glyph and a warning logged once. The font family is resolved once, on the first
 * call to fontFamily(), from the bundled font resource, or from an installed family if that
 * resource does not load. font() scales a text point size to the glyph's pixel size, and draw()
 * combines the font, the glyph and a colour inside a saved painter state.
 */
#include "Pexora/ui/PXSymbol.h"

#include "Pexora/ui/PXUiLog.h"

#include <QFontDatabase>
#include <QPainter>
#include <QSet>

#include <array>

namespace {

// Sorted by symbol name. Codepoints are those of Debian's fonts-material-design-icons-iconfont.
constexpr std::array<PXSymbol::Entry, 55> entries = {{
    {"antenna.radiowaves.left.and.right.slash", "sensors_off", 0xe51f},
    {"apple.logo", "apple", 0xea80},
    {"arrow.clockwise", "refresh", 0xe5d5},
    {"arrow.down.circle.fill", "arrow_circle_down", 0xf181},
    {"arrow.right", "arrow_forward", 0xe5c8},
    {"arrow.triangle.2.circlepath", "sync", 0xe627},
    {"arrow.up.right", "north_east", 0xf1e1},
    {"book", "menu_book", 0xea19},
    {"camera.fill", "photo_camera", 0xe412},
    {"camera.viewfinder", "center_focus_strong", 0xe3b4},
    {"checkmark", "check", 0xe5ca},
    {"checkmark.circle.fill", "check_circle", 0xe86c},
    {"checkmark.shield.fill", "gpp_good", 0xf013},
    {"chevron.down", "expand_more", 0xe5cf},
    {"chevron.right", "chevron_right", 0xe5cc},
    {"chevron.up", "expand_less", 0xe5ce},
    {"circle.dashed", "radio_button_unchecked", 0xe836},
    {"dot.radiowaves.left.and.right", "sensors", 0xe51e},
    {"dot.radiowaves.right", "rss_feed", 0xe0e5},
    {"ellipsis", "more_horiz", 0xe5d3},
    {"envelope", "mail_outline", 0xe0e1},
    {"exclamationmark.circle.fill", "error", 0xe000},
    {"exclamationmark.shield.fill", "gpp_maybe", 0xf014},
    {"exclamationmark.triangle.fill", "warning", 0xe002},
    {"externaldrive.fill", "storage", 0xe1db},
    {"gearshape.fill", "settings", 0xe8b8},
    {"globe", "language", 0xe894},
    {"hand.raised.fill", "back_hand", 0xe764},
    {"house.fill", "home", 0xe88a},
    {"lock.fill", "lock", 0xe897},
    {"lock.shield", "security", 0xe32a},
    {"lock.trianglebadge.exclamationmark.fill", "no_encryption", 0xe641},
    {"magnifyingglass", "search", 0xe8b6},
    {"network", "lan", 0xeb2f},
    {"person.crop.circle", "account_circle", 0xe853},
    {"person.fill", "person", 0xe7fd},
    {"person.fill.questionmark", "person_search", 0xf106},
    {"play.fill", "play_arrow", 0xe037},
    {"point.3.connected.trianglepath.dotted", "polyline", 0xebbb},
    {"printer.fill", "print", 0xe8ad},
    {"questionmark.circle", "help_outline", 0xe8fd},
    {"questionmark.diamond.fill", "help", 0xe887},
    {"rectangle.portrait.and.arrow.right", "logout", 0xe9ba},
    {"scope", "gps_fixed", 0xe1b3},
    {"slash.circle", "block", 0xe14b},
    {"square.and.arrow.up", "ios_share", 0xe6b8},
    {"square.grid.2x2", "grid_view", 0xe9b0},
    {"terminal.fill", "terminal", 0xeb8e},
    {"tv.fill", "tv", 0xe333},
    {"video.badge.ellipsis", "video_camera_back", 0xf07f},
    {"video.fill", "videocam", 0xe04b},
    {"wifi", "wifi", 0xe63e},
    {"wifi.exclamationmark", "signal_wifi_statusbar_connected_no_internet_4", 0xf066},
    {"xmark", "close", 0xe5cd},
    {"xmark.circle", "highlight_off", 0xe888},
}};

// Used whenever lookup() finds nothing, so that glyph() always returns one character; its empty
// name keeps it out of the search.
constexpr PXSymbol::Entry fallbackEntry = {"", "category", 0xe574};

// A Material glyph fills about 5/6 of its em square; a system symbol is about as tall as the
// capitals of its text size, so the icon font is set a little larger to match.
constexpr qreal glyphScale = 1.3;

// Binary search with std::lower_bound, which needs the table sorted by byte order under qstrcmp.
// The name is converted to Latin-1 first. The search only finds the first entry not less than the
// key, so the equality test afterwards rejects near misses such as a prefix of a longer name.
const PXSymbol::Entry *lookup(const QString &name)
{
    const QByteArray key = name.toLatin1();
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const PXSymbol::Entry &e, const QByteArray &k) { return qstrcmp(e.name, k.constData()) < 0; });
    if (it != entries.end() && key == it->name)
        return &*it;
    return nullptr;
}

// Registers the font from the Qt resource and takes its first family name. If registration fails,
// or the font yields no families, it falls back to the family name of a system-installed copy and
// logs a warning.
QString loadFamily()
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/pexora/fonts/MaterialIcons-Regular.ttf"));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        qCWarning(lcUi) << "icon font resource missing; falling back to an installed Material Icons";
        return QStringLiteral("Material Icons");
    }
    return families.constFirst();
}

} // namespace

std::span<const PXSymbol::Entry> PXSymbol::table()
{
    return entries;
}

const PXSymbol::Entry &PXSymbol::fallback()
{
    return fallbackEntry;
}

bool PXSymbol::isKnown(const QString &name)
{
    return lookup(name) != nullptr;
}

// Unknown names produce the fallback glyph instead of an empty string. The static set holds every
// unknown name already warned about, so each one is logged only once per process however often it
// is drawn.
QString PXSymbol::glyph(const QString &name)
{
    const Entry *e = lookup(name);
    if (!e) {
        static QSet<QString> reported;
        if (!reported.contains(name)) {
            reported.insert(name);
            qCWarning(lcUi) << "no glyph for symbol" << name << "- drawing the neutral glyph";
        }
        e = &fallbackEntry;
    }
    // Every codepoint in the table fits in a single UTF-16 unit, so the glyph is always one QChar.
    return QString(QChar(e->codepoint));
}

QString PXSymbol::fontFamily()
{
    // A function-local static: the font is registered on the first call only, and later calls
    // return the cached family.
    static const QString family = loadFamily();
    return family;
}

qreal PXSymbol::glyphExtent(qreal pointSize)
{
    return pointSize * glyphScale;
}

// Example: a 13 pt symbol gives 13 × 1.3 = 16.9, which rounds to a 17 px font. The size is clamped
// to at least 1 because a pixel size of 0 is not valid.
QFont PXSymbol::font(qreal pointSize)
{
    QFont f(fontFamily());
    f.setPixelSize(std::max(1, qRound(glyphExtent(pointSize))));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void PXSymbol::draw(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                    qreal pointSize)
{
    // Saving and restoring the painter leaves the caller's font and pen as they were.
    painter.save();
    painter.setFont(font(pointSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph(name));
    painter.restore();
}
