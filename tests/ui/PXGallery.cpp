/*
 * Builds a design gallery window out of the PX widgets. The constructor puts a PXBackground at the
 * root and then picks a scene. The tick scene holds only a FrameProbe, the radar scene holds one
 * scanning radar, and any other scene builds three columns. Each column stacks cards made by
 * card() and filled by one of the build methods. Local helper widgets and the functions row,
 * labelled and deviceRow do the layout. Several of the widgets built are kept in members (the live
 * dot, pills, radars and buttons) so that they can be reached after construction.
 */
#include "PXGallery.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXConfidenceMeter.h"
#include "Pexora/ui/PXConfidenceRing.h"
#include "Pexora/ui/PXDivider.h"
#include "Pexora/ui/PXIconBadge.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXLiveDot.h"
#include "Pexora/ui/PXPill.h"
#include "Pexora/ui/PXRadarEmblem.h"
#include "Pexora/ui/PXRadarView.h"
#include "Pexora/ui/PXSectionHeader.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSignalBars.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTag.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXWordmark.h"
#include "Pexora/ui/StatusPill.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A colour chip with its name under it.
class Swatch : public QWidget
{
public:
    // The 40-point top margin leaves room for the chip that paintEvent draws at y 2 to 36, so the
    // name sits just below it. The fixed 84-point width is what the palette grid relies on for its
    // columns.
    Swatch(const QString &name, const QColor &color, bool gradient, QWidget *parent) : QWidget(parent), m_color(color),
        m_gradient(gradient)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 40, 0, 0);
        box->setSpacing(0);
        auto *label = new PXLabel(name, PXTextStyle::caption2, PXTheme::textSecondary, this);
        label->setAlignment(Qt::AlignHCenter);
        box->addWidget(label);
        setFixedWidth(84);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred horizontally: in the 84-point swatch the chip spans x 25 to 59.
        const QRectF chip(width() / 2.0 - 17, 2, 34, 34);
        const QPainterPath shape = PXShapes::continuousRoundedRect(chip, 10);
        // For gradient swatches m_color is not used; the brand entry passes a default QColor.
        if (m_gradient)
            p.fillPath(shape, PXTheme::brandGradient(chip));
        else
            p.fillPath(shape, m_color);
        // The hairline is stroked on the chip inset by one point, with a radius half a point
        // smaller, so the line stays inside the fill.
        p.strokePath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(chip, 1), 9.5), QPen(PXTheme::hairline, 1));
    }

private:
    QColor m_color;
    bool m_gradient;
};

// Every symbol of the icon table on a small chip, named in its tooltip.
class SymbolGrid : public QWidget
{
public:
    // Lists every name in the symbol table plus one extra name. Drawing also tests that extra name
    // with PXSymbol::isKnown, so the grid shows how unknown names are drawn.
    explicit SymbolGrid(QWidget *parent) : QWidget(parent)
    {
        for (const auto &e : PXSymbol::table())
            m_names.append(QString::fromLatin1(e.name));
        m_names.append(QStringLiteral("unknown.symbol"));
        // Reserves full rows at 34 points each. For example, 25 names give 3 rows, or 102 points.
        setMinimumHeight(rows() * cell);
    }

    // Preferred width is 12 columns of 34 points, 408 in all. When drawn, the columns stretch to
    // the actual width while rows stay 34 high.
    QSize sizeHint() const override { return {columns * int(cell), rows() * int(cell)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = width() / qreal(columns);
        for (int i = 0; i < m_names.size(); ++i) {
            // Fills row by row. For example, with a width of 408, index 13 lands in column 1, row
            // 1, at (34, 34).
            const QRectF box((i % columns) * w, (i / columns) * cell, w, cell);
            // A 28-point chip centred in its cell, whatever the column width.
            const QRectF chip(box.center() - QPointF(14, 14), QSizeF(28, 28));
            p.fillPath(PXShapes::continuousRoundedRect(chip, 8), PXTheme::chipFill);
            const bool known = PXSymbol::isKnown(m_names[i]);
            PXSymbol::draw(p, chip, m_names[i], known ? PXTheme::textSecondary : PXTheme::textTertiary, 13);
        }
    }

private:
    static constexpr int columns = 12;
    static constexpr qreal cell = 34;
    // Ceiling division: the last, partly filled row still counts.
    int rows() const { return int((m_names.size() + columns - 1) / columns); }
    QStringList m_names;
};

// Repaints on every frame of the animation clock and draws nothing: what any animation pays
// for a frame before it draws anything.
class FrameProbe : public QWidget
{
public:
    explicit FrameProbe(QWidget *parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    // Subscribes only while shown and drops out when hidden, so each subscribe has a matching
    // unsubscribe.
    void showEvent(QShowEvent *) override { PXAnimationClock::instance().subscribe(this); }
    void hideEvent(QHideEvent *) override { PXAnimationClock::instance().unsubscribe(this); }
    // Draws nothing on purpose, so each frame costs only the clock tick and the repaint.
    void paintEvent(QPaintEvent *) override {}
};

// A filled 6-point circle.
class Dot : public QWidget
{
public:
    Dot(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(0, 0, 6, 6));
    }

private:
    QColor m_color;
};

// The ready screen's status capsule: a live dot and a tracked caption.
class ReadyPill : public QWidget
{
public:
    // Writes the PXLiveDot it creates through dot, which must not be null. The gallery passes
    // &m_activeDot.
    ReadyPill(const QString &text, const QColor &tint, PXLiveDot **dot, QWidget *parent) : QWidget(parent), m_tint(tint)
    {
        auto *row = new QHBoxLayout(this);
        // The dot's pulse draws outside it, so its 7 points are all the layout sees.
        row->setContentsMargins(11, 6, 11, 6);
        row->setSpacing(7);
        *dot = new PXLiveDot(tint, true, this);
        row->addWidget(*dot, 0, Qt::AlignVCenter);
        auto *label = new PXLabel(text, PXTextStyle::caption2, tint, this);
        label->setWeight(QFont::DemiBold).setTracking(1.2).setUpperCase(true);
        row->addWidget(label, 0, Qt::AlignVCenter);
        // The pill keeps its layout's size and never grows with the header row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fills at 12% of the tint and strokes at 28%, on a rect inset by one point so the
        // one-point line is not clipped at the edges.
        p.fillPath(PXShapes::capsule(rect()), PXTheme::withOpacity(m_tint, 0.12));
        p.strokePath(PXShapes::capsule(PXShapes::strokeInset(rect(), 1)), QPen(PXTheme::withOpacity(m_tint, 0.28), 1));
    }

private:
    QColor m_tint;
};

// Moves the given widgets into a new horizontal strip, centred vertically. With stretch, a
// trailing stretch keeps them packed to the left. Without it, the caller can still add items to
// the strip's layout, as buildGaugesCard does.
QWidget *row(QWidget *parent, int spacing, const QList<QWidget *> &children, bool stretch = true)
{
    auto *w = new QWidget(parent);
    auto *box = new QHBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    for (QWidget *c : children) {
        // The children are usually created with another parent, often the card, so they are moved
        // to the strip before being laid out.
        c->setParent(w);
        box->addWidget(c, 0, Qt::AlignVCenter);
    }
    if (stretch)
        box->addStretch(1);
    return w;
}

// A stack of a widget over a centred caption, for showing one state of a component.
QWidget *labelled(QWidget *item, const QString &text, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    // The item may have been created with any parent; it is moved under the new stack.
    item->setParent(w);
    box->addWidget(item, 0, Qt::AlignHCenter);
    auto *label = new PXLabel(text, PXTextStyle::caption2, PXTheme::textTertiary, w);
    label->setAlignment(Qt::AlignHCenter);
    box->addWidget(label, 0, Qt::AlignHCenter);
    return w;
}

// One found device, laid out like a device-list row, on a card button.
PXButton *deviceRow(const QString &symbol, const QString &name, const QString &description, int classification,
                    const QString &title, qint64 confidence, QWidget *parent)
{
    // Classifications 0 to 2 count as cameras here and get a card tinted with the classification
    // colour. Higher values get an untinted card.
    const QColor tint = PXTheme::classificationTint(classification);
    const bool camera = classification <= 2;
    // The card has no parent; the button takes it over through setContent.
    auto *card = new PXCardBackground(18, camera ? std::optional<QColor>(tint) : std::nullopt);
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(14, 13, 14, 13);
    h->setSpacing(14);
    h->addWidget(new PXIconBadge(symbol, tint, 46, card), 0, Qt::AlignVCenter);
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    auto *nameLabel = new PXLabel(name, PXTextStyle::body, Qt::white, card);
    nameLabel->setWeight(QFont::DemiBold);
    text->addWidget(nameLabel);
    auto *desc = new PXLabel(description, PXTextStyle::footnote, PXTheme::textSecondary, card);
    desc->setDesign(PXFontDesign::monospaced);
    text->addWidget(desc);
    auto *line = new QHBoxLayout;
    line->setSpacing(5);
    line->addWidget(new Dot(tint, card), 0, Qt::AlignVCenter);
    auto *cls = new PXLabel(title, PXTextStyle::caption2, tint, card);
    cls->setWeight(QFont::Bold).setTracking(0.8).setUpperCase(true);
    line->addWidget(cls);
    line->addStretch(1);
    text->addSpacing(2);
    text->addLayout(line);
    h->addLayout(text, 1);
    auto *conf = new QVBoxLayout;
    conf->setSpacing(5);
    conf->addStretch(1);
    // The confidence is shown as a whole number with a percent sign, for example 95 becomes "95%",
    // above a meter of the same value.
    auto *pct = new PXLabel(QString::number(confidence) + QLatin1Char('%'), PXTextStyle::footnote, tint, card);
    pct->setWeight(QFont::DemiBold);
    pct->setAlignment(Qt::AlignRight);
    conf->addWidget(pct, 0, Qt::AlignRight);
    conf->addWidget(new PXConfidenceMeter(confidence, tint, 5, card), 0, Qt::AlignRight);
    conf->addStretch(1);
    h->addLayout(conf);

    auto *button = new PXButton(PXCardButtonStyle{}, parent);
    button->setContent(card);
    // The accessible name is the raw name, so a name containing markup is passed on unchanged.
    button->setAccessibleName(name);
    return button;
}

} // namespace

// The tick and radar scenes return early and never build the columns. Of the kept widgets, only
// m_background, and m_scanningRadar in the radar scene, are set on those paths.
PXGallery::PXGallery(Scene scene, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Pexora Design Gallery"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_background = new PXBackground(PXTheme::accent, this);
    root->addWidget(m_background);

    if (scene == Scene::tick) {
        auto *box = new QVBoxLayout(m_background);
        box->addWidget(new FrameProbe(m_background), 0, Qt::AlignCenter);
        return;
    }
    if (scene == Scene::radar) {
        auto *box = new QVBoxLayout(m_background);
        m_scanningRadar = new PXRadarView(PXRadarView::Mode::scanning, PXTheme::accent, 3, 4, 10, m_background);
        m_scanningRadar->setFixedSize(300, 300);
        box->addWidget(m_scanningRadar, 0, Qt::AlignCenter);
        return;
    }

    // The three columns share the width in the ratio 10:11:10, so the middle one is slightly
    // wider.
    auto *columns = new QHBoxLayout(m_background);
    // The columns keep room around their content, where glows and pulses draw.
    columns->setContentsMargins(8, 4, 8, 8);
    columns->setSpacing(0);
    columns->addWidget(buildIdentityColumn(), 10);
    columns->addWidget(buildComponentsColumn(), 11);
    columns->addWidget(buildRadarColumn(), 10);
}

// Returns a card titled by a header with no count or accessory, and hands back its body layout
// through body. Callers add their content to that layout. The card is parented to m_background
// until a layout takes it.
PXCardBackground *PXGallery::card(const QString &title, QVBoxLayout **body)
{
    auto *c = new PXCardBackground(22, std::nullopt, m_background);
    auto *box = new QVBoxLayout(c);
    box->setContentsMargins(16, 14, 16, 16);
    box->setSpacing(12);
    box->addWidget(new PXSectionHeader(title, std::nullopt, nullptr, c));
    *body = box;
    return c;
}

QWidget *PXGallery::buildIdentityColumn()
{
    auto *col = new QWidget(m_background);
    auto *box = new QVBoxLayout(col);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->addWidget(new PXWordmark(24, col), 0, Qt::AlignVCenter);
    header->addStretch(1);
    // ReadyPill fills m_activeDot here with the dot it creates.
    header->addWidget(new ReadyPill(QStringLiteral("Ready"), PXTheme::green, &m_activeDot, col), 0, Qt::AlignVCenter);
    box->addSpacing(6);
    box->addLayout(header);
    auto *subtitle = new PXLabel(QStringLiteral("Design system \u2014 every component in its states."), PXTextStyle::callout,
                                 PXTheme::textSecondary, col);
    box->addWidget(subtitle);
    box->addWidget(buildPaletteCard());
    box->addWidget(buildTypeCard());
    QVBoxLayout *symbols = nullptr;
    // card() sets symbols before the next line uses it.
    auto *symbolCard = card(QStringLiteral("Symbols"), &symbols);
    symbols->addWidget(new SymbolGrid(symbolCard));
    box->addWidget(symbolCard);
    box->addStretch(1);
    return col;
}

// Fifteen entries in rows of five give three rows. For example, entry 7, "yellow", lands in row 1,
// column 2.
QWidget *PXGallery::buildPaletteCard()
{
    QVBoxLayout *body = nullptr;
    auto *c = card(QStringLiteral("Palette"), &body);
    struct Entry {
        const char *name;
        QColor color;
        bool gradient = false;
    };
    const QList<Entry> entries = {
        {"accent", PXTheme::accent},     {"sky", PXTheme::sky},
        {"blue", PXTheme::blue},         {"brand", QColor(), true},
        {"amber", PXTheme::amber},       {"red", PXTheme::red},
        {"orange", PXTheme::orange},     {"yellow", PXTheme::yellow},
        {"green", PXTheme::green},       {"slate", PXTheme::slate},
        {"text 2", PXTheme::textSecondary}, {"text 3", PXTheme::textTertiary},
        {"card", PXTheme::cardFill},     {"chip", PXTheme::chipFill},
        {"hairline", PXTheme::hairline},
    };
    auto *grid = new QGridLayout;
    // No horizontal gap is needed, because each swatch is a fixed 84 points wide and centres its
    // own chip.
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    for (int i = 0; i < entries.size(); ++i)
        grid->addWidget(new Swatch(QString::fromLatin1(entries[i].name), entries[i].color, entries[i].gradient, c), i / 5, i % 5);
    body->addLayout(grid);
    return c;
}

QWidget *PXGallery::buildTypeCard()
{
    QVBoxLayout *body = nullptr;
    auto *c = card(QStringLiteral("Text styles"), &body);
    body->setSpacing(6);
    const QList<PXTextStyle> styles = {
        PXTextStyle::largeTitle, PXTextStyle::title,    PXTextStyle::title2,      PXTextStyle::title3,
        PXTextStyle::headline,   PXTextStyle::body,     PXTextStyle::callout,     PXTextStyle::subheadline,
        PXTextStyle::footnote,   PXTextStyle::caption,  PXTextStyle::caption2,
    };
    for (PXTextStyle s : styles) {
        auto *line = new QHBoxLayout;
        // Only the large title shows a sample sentence, in bold. Every other style shows its own
        // name.
        auto *sample = new PXLabel(s == PXTextStyle::largeTitle ? QStringLiteral("Ready to Scan") : PXTextStyles::name(s),
                                   s, Qt::white, c);
        if (s == PXTextStyle::largeTitle)
            sample->setWeight(QFont::Bold);
        line->addWidget(sample, 0, Qt::AlignBottom);
        line->addStretch(1);
        const auto spec = PXTextStyles::spec(s);
        // Each style shows its pixel size from its spec, with the unit written as pt.
        auto *meta = new PXLabel(QStringLiteral("%1 pt").arg(spec.pixelSize), PXTextStyle::caption2, PXTheme::textTertiary, c);
        meta->setDesign(PXFontDesign::monospaced);
        line->addWidget(meta, 0, Qt::AlignBottom);
        body->addLayout(line);
    }
    return c;
}

QWidget *PXGallery::buildComponentsColumn()
{
    auto *col = new QWidget(m_background);
    auto *box = new QVBoxLayout(col);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(16);
    box->addWidget(buildChipsCard());
    box->addWidget(buildGaugesCard());
    box->addWidget(buildRowsCard());
    box->addStretch(1);
    return col;
}

QWidget *PXGallery::buildChipsCard()
{
    QVBoxLayout *body = nullptr;
    auto *c = card(QStringLiteral("Pills, tags, badges"), &body);

    // Kept in a member, and placed third in the row of pills.
    m_accentPill = new PXPill(QStringLiteral("Required"), QStringLiteral("circle.dashed"), PXTheme::accent, c);
    body->addWidget(row(c, 6, {new PXPill(QStringLiteral("Allowed"), QStringLiteral("checkmark"), PXTheme::green, c),
                               new PXPill(QStringLiteral("Denied"), QStringLiteral("xmark"), PXTheme::red, c), m_accentPill,
                               new PXPill(QStringLiteral("Unavailable"), QStringLiteral("slash.circle"), PXTheme::slate, c)}));

    QList<QWidget *> tags;
    for (const char *t : {"ONVIF", "RTSP", "mDNS", "SSDP", "ARP", "HTTP"})
        tags.append(new PXTag(QString::fromLatin1(t), PXTheme::textSecondary, c));
    tags.append(new PXTag(QStringLiteral("_rtsp._tcp"), PXTheme::accent, c));
    body->addWidget(row(c, 6, tags));

    QList<QWidget *> badges;
    // Each badge pairs a symbol with a classification for its tint. The last one has a symbol name
    // that is not in the table, so it shows how the badge handles an unknown name.
    const QList<std::pair<QString, int>> symbols = {
        {QStringLiteral("video.fill"), 0},      {QStringLiteral("video.fill"), 1},
        {QStringLiteral("video.badge.ellipsis"), 2}, {QStringLiteral("questionmark.diamond.fill"), 3},
        {QStringLiteral("network"), 4},         {QStringLiteral("printer.fill"), 4},
        {QStringLiteral("no.such.symbol"), 3},
    };
    for (const auto &[symbol, cls] : symbols)
        badges.append(new PXIconBadge(symbol, PXTheme::classificationTint(cls), 40, c));
    body->addWidget(row(c, 10, badges));

    auto *dots = new QWidget(c);
    auto *dotRow = new QHBoxLayout(dots);
    dotRow->setContentsMargins(2, 4, 0, 4);
    dotRow->setSpacing(8);
    const QList<std::tuple<QColor, bool, QString>> dotStates = {
        {PXTheme::accent, true, QStringLiteral("Scanning")},
        {PXTheme::red, true, QStringLiteral("Cameras")},
        {PXTheme::green, false, QStringLiteral("Idle")},
    };
    // The first two dots are active and the idle one is not, so both states of PXLiveDot appear.
    for (const auto &[tint, active, text] : dotStates) {
        dotRow->addWidget(new PXLiveDot(tint, active, dots), 0, Qt::AlignVCenter);
        dotRow->addWidget(new PXLabel(text, PXTextStyle::footnote, PXTheme::textSecondary, dots), 0, Qt::AlignVCenter);
        dotRow->addSpacing(14);
    }
    dotRow->addStretch(1);
    // Text from callers is shown as typed, markup included.
    dotRow->addWidget(new PXPill(QStringLiteral("<b>Plain</b>"), QString(), PXTheme::orange, dots), 0, Qt::AlignVCenter);
    body->addWidget(dots);

    body->addWidget(new PXDivider(c));
    // Kept in a member, showing scanning at zero of zero, and used as the accessory of the header
    // with a count of 1234.
    m_scanningPill = new StatusPill(PXScanStatus::scanning(0, 0), c);
    body->addWidget(new PXSectionHeader(QStringLiteral("Network Devices"), 1234, m_scanningPill, c));
    body->addWidget(new PXSectionHeader(QStringLiteral("Confirmed ONVIF Cameras"), 1,
                                        new StatusPill(PXScanStatus::found(3), c), c));
    body->addWidget(new PXSectionHeader(QStringLiteral("Unknown Devices"), 0, nullptr, c));
    // One pill per status: scanning with a count, found, idle and error.
    body->addWidget(row(c, 6, {new StatusPill(PXScanStatus::scanning(3, 12), c), new StatusPill(PXScanStatus::found(5), c),
                               new StatusPill(PXScanStatus::idle(), c), new StatusPill(PXScanStatus::error(), c)}));
    return c;
}

QWidget *PXGallery::buildGaugesCard()
{
    QVBoxLayout *body = nullptr;
    auto *c = card(QStringLiteral("Confidence and signal"), &body);
    QList<QWidget *> meters;
    for (qint64 v : {0, 1, 21, 60, 100})
        meters.append(labelled(new PXConfidenceMeter(v, v >= 81 ? PXTheme::red : v >= 41 ? PXTheme::orange : PXTheme::yellow, 5, c),
                               QString::number(v) + QLatin1Char('%'), c));
    QList<QWidget *> bars;
    for (qint64 level : {0, 1, 2, 3})
        bars.append(labelled(new PXSignalBars(level, PXTheme::green, c), QString::number(level), c));
    // No trailing stretch yet, so the signal bars can follow the meters in the same strip, after a
    // 12-point gap.
    auto *gaugeRow = row(c, 14, meters, false);
    // The cast holds because row() always gives its widget a QHBoxLayout.
    auto *gaugeBox = static_cast<QHBoxLayout *>(gaugeRow->layout());
    gaugeBox->addSpacing(12);
    for (QWidget *b : bars) {
        b->setParent(gaugeRow);
        gaugeBox->addWidget(b, 0, Qt::AlignVCenter);
    }
    gaugeBox->addStretch(1);
    body->addWidget(gaugeRow);

    QList<QWidget *> rings;
    const QList<std::pair<qint64, QColor>> ringValues = {
        {0, PXTheme::slate}, {50, PXTheme::yellow}, {87, PXTheme::orange}, {130, PXTheme::red}};
    for (const auto &[v, tint] : ringValues)
        rings.append(new PXConfidenceRing(v, tint, 64, c));
    auto *ringRow = row(c, 26, rings);
    ringRow->layout()->setContentsMargins(12, 10, 0, 12);
    body->addWidget(ringRow);
    return c;
}

// Unlike the other builders it uses no card() frame. It returns a plain column with a header and
// three device rows.
QWidget *PXGallery::buildRowsCard()
{
    auto *col = new QWidget(m_background);
    auto *box = new QVBoxLayout(col);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    box->addWidget(new PXSectionHeader(QStringLiteral("Confirmed ONVIF Cameras"), 2, nullptr, col));
    // The markup in this name is passed on as typed.
    box->addWidget(deviceRow(QStringLiteral("video.fill"), QStringLiteral("Hallway <b>Camera</b>"),
                             QStringLiteral("192.168.1.42 \u00b7 Hikvision"), 0, QStringLiteral("Confirmed Camera"), 95, col));
    box->addWidget(deviceRow(QStringLiteral("video.badge.ellipsis"), QStringLiteral("IPC-8F2A"),
                             QStringLiteral("192.168.1.77 \u00b7 rtsp/554"), 2, QStringLiteral("Possible Camera"), 40, col));
    box->addWidget(deviceRow(QStringLiteral("network"), QStringLiteral("Living Room TV"),
                             QStringLiteral("192.168.1.20 \u00b7 _airplay._tcp"), 4, QStringLiteral("Other Device"), 70, col));
    return col;
}

QWidget *PXGallery::buildRadarColumn()
{
    auto *col = new QWidget(m_background);
    auto *box = new QVBoxLayout(col);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(16);
    box->addWidget(buildRadarCard());
    box->addWidget(buildButtonsCard());
    box->addStretch(1);
    return col;
}

// Sets m_scanningRadar, the same member the radar scene sets, to this card's 290-point radar.
QWidget *PXGallery::buildRadarCard()
{
    QVBoxLayout *body = nullptr;
    auto *c = card(QStringLiteral("Radar"), &body);
    m_scanningRadar = new PXRadarView(PXRadarView::Mode::scanning, PXTheme::accent, 3, 4, 10, c);
    m_scanningRadar->setFixedSize(290, 290);
    body->addWidget(m_scanningRadar, 0, Qt::AlignHCenter);
    auto *status = new PXLabel(QStringLiteral("Scanning in progress"), PXTextStyle::caption2, PXTheme::textSecondary, c);
    status->setWeight(QFont::DemiBold).setTracking(1.2).setUpperCase(true);
    body->addWidget(status, 0, Qt::AlignHCenter);

    // Places the radar and its emblem in the same grid cell, both centred, so the emblem sits over
    // the radar's middle and the radar is fixed at 170 points.
    auto overlay = [c](PXRadarView *radar, PXRadarEmblem *emblem, QWidget *parent) {
        auto *w = new QWidget(parent);
        auto *grid = new QGridLayout(w);
        grid->setContentsMargins(0, 0, 0, 0);
        radar->setParent(w);
        radar->setFixedSize(170, 170);
        grid->addWidget(radar, 0, 0, Qt::AlignCenter);
        emblem->setParent(w);
        grid->addWidget(emblem, 0, 0, Qt::AlignCenter);
        Q_UNUSED(c);
        return w;
    };
    // Created without a parent and kept in a member. overlay() gives it its parent.
    m_completeRadar = new PXRadarView(PXRadarView::Mode::complete, PXTheme::green, 0, 2, 9);
    auto *left = overlay(m_completeRadar, new PXRadarEmblem(QStringLiteral("checkmark.shield.fill"), PXTheme::green, 62), c);
    auto *right = overlay(new PXRadarView(PXRadarView::Mode::idle, PXTheme::orange),
                          new PXRadarEmblem(QStringLiteral("wifi.exclamationmark"), PXTheme::orange, 62), c);
    body->addWidget(row(c, 8, {labelled(left, QStringLiteral("No Camera Evidence Found"), c),
                               labelled(right, QStringLiteral("Scan Incomplete"), c)}));
    return c;
}

QWidget *PXGallery::buildButtonsCard()
{
    QVBoxLayout *body = nullptr;
    auto *c = card(QStringLiteral("Buttons"), &body);
    body->setSpacing(14);
    // One gradient style shared by three of the buttons.
    const PXPrimaryButtonStyle brand{{PXTheme::sky, PXTheme::blue}};
    m_primaryButton = new PXButton(QStringLiteral("Start Scan"), QStringLiteral("dot.radiowaves.left.and.right"), brand, c);
    body->addWidget(m_primaryButton);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);
    auto *allow = new PXButton(QStringLiteral("Allow Access"), QStringLiteral("checkmark.shield.fill"), brand, c);
    allow->setControlSize(PXControlSize::small);
    grid->addWidget(allow, 0, 0);
    auto *settings = new PXButton(QStringLiteral("Open Settings"), QStringLiteral("gearshape.fill"),
                                  PXPrimaryButtonStyle{{PXTheme::withOpacity(PXTheme::red, 0.85), PXTheme::red}}, c);
    settings->setControlSize(PXControlSize::small);
    grid->addWidget(settings, 0, 1);
    // This button has no symbol and is both busy and disabled, so the busy state shows on a button
    // that cannot be pressed.
    auto *busy = new PXButton(QStringLiteral("Allow Access"), QString(), brand, c);
    busy->setControlSize(PXControlSize::small);
    busy->setBusy(true);
    busy->setEnabled(false);
    grid->addWidget(busy, 1, 0);
    m_disabledPrimary = new PXButton(QStringLiteral("Continue"), QStringLiteral("arrow.right"), brand, c);
    // The symbol given at construction is set again with trailing placement, so it draws after the
    // title.
    m_disabledPrimary->setSymbol(QStringLiteral("arrow.right"), PXButton::SymbolPlacement::trailing);
    m_disabledPrimary->setControlSize(PXControlSize::small);
    m_disabledPrimary->setEnabled(false);
    grid->addWidget(m_disabledPrimary, 1, 1);
    grid->addWidget(new PXButton(QStringLiteral("Run Extended Scan"), QStringLiteral("scope"),
                                 PXSecondaryButtonStyle{PXTheme::accent}, c), 2, 0);
    auto *signOut = new PXButton(QStringLiteral("Sign Out"), QStringLiteral("rectangle.portrait.and.arrow.right"),
                                 PXSecondaryButtonStyle{PXTheme::red}, c);
    grid->addWidget(signOut, 2, 1);
    body->addLayout(grid);
    return c;
}
