/*
 * Reduces a scan's three counts and two flags to a verdict and shows it as one centred column of
 * status row, radar with emblem, headline, subtitle, count tiles, limitation note and two action
 * buttons. The constructor builds every widget once and only then calls refresh(false), because
 * refresh writes into all of them. After that, setState is the single entry point: it keeps the
 * reveal timer and the end-of-scan feedback in step, then refresh(true) pushes the derived text,
 * tints and counts into the widgets with transitions. StatTile rolls its number on a spring ticked
 * by the shared animation clock, and RadarBlock keeps the radar square with the emblem centred
 * over it.
 */
#include "Pexora/ui/PXScannerSummaryView.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXLiveDot.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXPlainButton.h"
#include "Pexora/ui/PXRadarEmblem.h"
#include "Pexora/ui/PXRadarView.h"
#include "Pexora/ui/PXShadow.h"
#include "Pexora/ui/PXSpring.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXTransition.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Response and damping of the spring behind a tile's number roll; the emblem pair goes into the
// fade-and-scale transition that refresh uses to show or hide the emblem.
constexpr double tileSpringResponse = 0.35;
constexpr double tileSpringDamping = 0.85;
constexpr double emblemResponse = 0.5;
constexpr double emblemDamping = 0.7;
// Duration shared by the note's fade and both action holders' transitions in refresh and
// refreshActions.
constexpr int actionsFadeMs = 250;

// Only exactly 1 takes the singular, so 1 gives "1 device" and 3 gives "3 devices"; subtitle calls
// it only for counts above 0.
QString deviceWord(qint64 n)
{
    return n == 1 ? QStringLiteral("device") : QStringLiteral("devices");
}

// One count: a dot and a tracked caption over a large number. A changed number rolls in, upward
// when the count grows and downward when it shrinks.
class StatTile : public QWidget
{
public:
    // Summed by tileHeight; the dot sits in the label line and the label starts dotSize +
    // dotSpacing from the content's left edge.
    static constexpr qreal paddingH = 14;
    static constexpr qreal paddingV = 12;
    static constexpr qreal spacing = 8;
    static constexpr qreal dotSize = 6;
    static constexpr qreal dotSpacing = 6;
    static constexpr qreal radius = 16;

    // The member spring starts settled at 1, so the first paint shows the value in place with no
    // roll, and m_previous starts at 0. The height is fixed from the two fonts so layouts never
    // squeeze a tile vertically; the "value" property mirrors the current count.
    StatTile(qint64 value, const QString &label, const QColor &tint, QWidget *parent)
        : QWidget(parent), m_value(value), m_label(label), m_tint(tint)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(tileHeight())));
        setProperty("value", value);
        updateAccessibility();
    }

    // Drops any clock subscription an unfinished roll left behind.
    ~StatTile() override { PXAnimationClock::instance().unsubscribe(this); }

    // Equal values return early, so refresh can call this on every state change without restarting
    // a roll. Hidden tiles and reduced motion jump straight to the end, so only the new number is
    // drawn. Example: 2 to 5 while visible makes 2 slide up and fade while 5 rises into place.
    void setValue(qint64 value)
    {
        if (value == m_value)
            return;
        auto &clock = PXAnimationClock::instance();
        m_previous = m_value;
        m_value = value;
        setProperty("value", value);
        updateAccessibility();
        if (isVisible() && !PXMotion::instance().reduceMotion()) {
            // A fresh spring from 0 rather than a retarget: a change arriving mid-roll restarts
            // the roll, and the number that was rolling out is dropped in favour of the one just
            // replaced.
            m_spring = PXSpring(tileSpringResponse, tileSpringDamping, 0);
            m_spring.setTarget(1, clock.now());
            clock.subscribe(this);
        } else {
            m_spring.jumpTo(1);
        }
        update();
    }

    static QFont labelFont()
    {
        return PXTextStyles::tracked(PXTextStyles::font(PXTextStyle::caption2, QFont::DemiBold), 1.2);
    }
    static QFont valueFont() { return PXTextStyles::systemFont(30, QFont::DemiBold, PXFontDesign::rounded); }

    // Used for the fixed height and both size hints, so all three agree.
    static qreal tileHeight()
    {
        return 2 * paddingV + QFontMetricsF(labelFont()).height() + spacing + QFontMetricsF(valueFont()).height();
    }

    // Tiles share width equally in the row; 120 is the preferred width and 70 the least they
    // accept.
    QSize sizeHint() const override { return {120, int(std::ceil(tileHeight()))}; }
    QSize minimumSizeHint() const override { return {70, int(std::ceil(tileHeight()))}; }

protected:
    // Finishes the roll on hide, so a tile shown again draws its current number at rest instead of
    // resuming half-way.
    void hideEvent(QHideEvent *event) override
    {
        PXAnimationClock::instance().unsubscribe(this);
        m_spring.jumpTo(1);
        QWidget::hideEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        auto &clock = PXAnimationClock::instance();
        const double now = clock.now();
        // Once the spring has settled, the clock subscription is dropped on a later event-loop
        // turn rather than inside this paint.
        if (clock.isSubscribed(this) && m_spring.isSettled(now))
            QMetaObject::invokeMethod(this, [this] { PXAnimationClock::instance().unsubscribe(this); }, Qt::QueuedConnection);

        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        PXCardBackground::paint(p, r, radius, PXScannerSummaryView::tileCardTint(m_value, m_tint));

        const QRectF content = r.adjusted(paddingH, paddingV, -paddingH, -paddingV);
        const QFont lf = labelFont();
        const QFontMetricsF lm(lf);
        p.setPen(Qt::NoPen);
        p.setBrush(m_tint);
        p.drawEllipse(QRectF(content.left(), content.top() + lm.height() / 2 - dotSize / 2, dotSize, dotSize));
        const qreal labelLeft = content.left() + dotSize + dotSpacing;
        QFont shownLabel = lf;
        const QString caption = m_label.toUpper();
        const qreal available = content.right() - labelLeft;
        const qreal natural = lm.horizontalAdvance(caption);
        // A caption wider than the room shrinks in proportion, but never below 70%, and then
        // elides. Example: natural 100, available 80 gives scale 0.8, so a 10 px font becomes 8
        // px; available 50 stops at 0.7, giving 7 px plus an ellipsis. The max(1, …) keeps the
        // size at least 1 px.
        if (natural > available && natural > 0) {
            const qreal scale = std::max(0.7, available / natural);
            shownLabel.setPixelSize(std::max(1, int(std::floor(lf.pixelSize() * scale))));
        }
        const QFontMetricsF sm(shownLabel);
        p.setFont(shownLabel);
        p.setPen(PXTheme::textSecondary);
        // The baseline is centred on the unshrunk label line using the shrunk font's metrics, so a
        // smaller caption stays level with the dot.
        p.drawText(QPointF(labelLeft, content.top() + lm.height() / 2 + (sm.ascent() - sm.descent()) / 2),
                   sm.elidedText(caption, Qt::ElideRight, available));

        const QFont vf = valueFont();
        const QFontMetricsF vm(vf);
        // The number's box sits spacing below the label line and is one value-font line high.
        const QRectF valueBox(content.left(), content.top() + lm.height() + spacing, content.width(), vm.height());
        const qreal progress = m_spring.value(now);
        p.save();
        // The clip hides digits as they slide out of the box; the 2 px either side keeps glyph
        // edges from being cut at rest.
        p.setClipRect(valueBox.adjusted(0, -2, 0, 2));
        // Growth moves numbers upward, shrinking downward. With progress 0.5 and a 40 px line, the
        // old number sits 16 px above the box at opacity 0.5 and the new one 16 px below at
        // opacity 0.5; at progress 1 the new number rests in the box fully opaque.
        const qreal direction = m_value >= m_previous ? 1 : -1;
        // The outgoing number is skipped once the roll is all but done.
        if (progress < 1 - 1e-3) {
            drawNumber(p, valueBox.translated(0, -direction * progress * vm.height() * 0.8), m_previous,
                       1 - std::clamp(progress, 0.0, 1.0));
        }
        drawNumber(p, valueBox.translated(0, direction * (1 - progress) * vm.height() * 0.8), m_value,
                   std::clamp(progress, 0.0, 1.0));
        p.restore();
    }

private:
    // Colour follows the drawn value, so a roll from 0 to 1 fades a grey 0 out and a white 1 in.
    // Opacity is reset to 1 so later drawing is unaffected.
    void drawNumber(QPainter &p, const QRectF &box, qint64 value, qreal opacity)
    {
        if (opacity <= 0)
            return;
        const QFont vf = valueFont();
        const QFontMetricsF vm(vf);
        p.setOpacity(opacity);
        p.setPen(PXScannerSummaryView::tileValueColor(value));
        PXTextStyles::drawText(p, QPointF(box.left(), box.top() + vm.ascent()), vf,
                               PXScannerSummaryView::tileValueText(value), true);
        p.setOpacity(1);
    }

    // Label and formatted count, such as "Cameras 1,234" in an English locale.
    void updateAccessibility()
    {
        setAccessibleName(m_label + QStringLiteral(" ") + PXScannerSummaryView::tileValueText(m_value));
    }

    qint64 m_value;
    qint64 m_previous = 0;
    QString m_label;
    QColor m_tint;
    PXSpring m_spring{tileSpringResponse, tileSpringDamping, 1};
};

// The radar with the verdict emblem over its centre, kept square and at most 300 points wide.
class RadarBlock : public QWidget
{
public:
    // Takes ownership of both widgets and raises the emblem holder so it paints above the radar.
    RadarBlock(PXRadarView *radar, QWidget *emblemHolder, QWidget *parent)
        : QWidget(parent), m_radar(radar), m_emblemHolder(emblemHolder)
    {
        radar->setParent(this);
        emblemHolder->setParent(this);
        emblemHolder->raise();
        // The first to give way when the panel is short.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        setMaximumSize(PXScannerSummaryView::radarMaxSide, PXScannerSummaryView::radarMaxSide);
    }

    QSize sizeHint() const override { return {PXScannerSummaryView::radarMaxSide, PXScannerSummaryView::radarMaxSide}; }
    QSize minimumSizeHint() const override { return {60, 60}; }

protected:
    // The radar gets the largest centred square: a 300 by 200 block places a 200 px radar at x 50.
    // The emblem is only centred, never resized.
    void resizeEvent(QResizeEvent *) override
    {
        const int side = std::min(width(), height());
        m_radar->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
        const QSize e = m_emblemHolder->size();
        m_emblemHolder->move((width() - e.width()) / 2, (height() - e.height()) / 2);
    }

private:
    PXRadarView *m_radar;
    QWidget *m_emblemHolder;
};

// Stretches on both sides centre the children as a group; each child is reparented into the new
// row.
QWidget *centredRow(QWidget *parent, int spacing, std::initializer_list<QWidget *> children)
{
    auto *w = new QWidget(parent);
    auto *box = new QHBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    box->addStretch(1);
    for (QWidget *c : children) {
        c->setParent(w);
        box->addWidget(c, 0, Qt::AlignVCenter);
    }
    box->addStretch(1);
    return w;
}

} // namespace

// The reveal timer is single-shot and starts at the default delay until setRevealDelay changes it.
PXScannerSummaryView::PXScannerSummaryView(const State &state, std::function<void()> onViewDetails,
                                           std::function<void()> onRescan, bool showsViewDetails, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_onViewDetails(std::move(onViewDetails))
    , m_onRescan(std::move(onRescan))
    , m_showsViewDetails(showsViewDetails)
{
    m_inactivityTask = new QTimer(this);
    m_inactivityTask->setSingleShot(true);
    m_inactivityTask->setInterval(defaultRevealDelayMs);
    connect(m_inactivityTask, &QTimer::timeout, this, &PXScannerSummaryView::inactivityElapsed);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // The background is built with the panel tint; refresh later updates its glow from the same
    // rule.
    m_background = new PXBackground(panelTint(state), this);
    root->addWidget(m_background);

    auto *outer = new QHBoxLayout(m_background);
    // Equal stretches either side of a weight-4 column centre it, and maxWidth caps it on wide
    // windows; there is no top margin.
    outer->setContentsMargins(24, 0, 24, 24);
    auto *column = new QWidget(m_background);
    column->setMaximumWidth(maxWidth);
    outer->addStretch(1);
    outer->addWidget(column, 4);
    outer->addStretch(1);

    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    // 1. Status row.
    m_dot = new PXLiveDot(panelTint(state), state.isScanning);
    m_statusText = new PXLabel(statusText(state), PXTextStyle::caption2, PXTheme::textSecondary);
    m_statusText->setWeight(QFont::DemiBold).setTracking(1.2).setUpperCase(true);
    box->addSpacing(12);
    // The dot's pulse draws around it; the row leaves it room.
    QWidget *statusRow = centredRow(column, 8, {m_dot, m_statusText});
    // Vertical margins of 6 on the centred row.
    statusRow->layout()->setContentsMargins(0, 6, 0, 6);
    box->addWidget(statusRow);

    // 2. Flexible space.
    box->addSpacerItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // 3. Radar and emblem.
    m_radar = new PXRadarView(state.isScanning ? PXRadarView::Mode::scanning : PXRadarView::Mode::complete,
                              state.isScanning ? PXTheme::accent : verdictTint(verdict(state)), state.cameras,
                              state.possible, state.other);
    m_emblemHolder = new QWidget(column);
    // The holder is padded by the shadow's extent so the emblem's shadow has room inside it; with
    // an extent of 10 the holder is 92 + 20 = 112 px square.
    const int shadow = int(std::ceil(PXShadow::extent(PXRadarEmblem::shadowRadius)));
    auto *emblemBox = new QVBoxLayout(m_emblemHolder);
    emblemBox->setContentsMargins(shadow, shadow, shadow, shadow);
    m_emblem = new PXRadarEmblem(emblemSymbol(verdict(state)), verdictTint(verdict(state)), emblemSize, m_emblemHolder);
    emblemBox->addWidget(m_emblem);
    m_emblemHolder->setFixedSize(int(emblemSize) + 2 * shadow, int(emblemSize) + 2 * shadow);
    // Mouse events pass through the emblem holder to the radar beneath.
    m_emblemHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emblemHolder->setVisible(!state.isScanning);
    m_radarBlock = new RadarBlock(m_radar, m_emblemHolder, column);
    // With stretch 1 and an Ignored vertical policy, the radar block absorbs spare height and
    // shrinks first when the panel is short.
    box->addWidget(m_radarBlock, 1, Qt::AlignHCenter);

    // 4. Flexible space.
    box->addSpacerItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // 5. Headline.
    m_title = new PXLabel(title(state), PXTextStyle::title, PXTheme::white, column);
    m_title->setWeight(QFont::Bold);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    box->addWidget(m_title);
    box->addSpacing(10);
    m_subtitle = new PXLabel(subtitle(state), PXTextStyle::callout, PXTheme::textSecondary, column);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    box->addWidget(m_subtitle);

    // 6. Tiles.
    box->addSpacing(24);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // refresh addresses the tiles by index as cameras, possible and other, so this order must stay
    // in step with it.
    m_tiles = {new StatTile(state.cameras, QStringLiteral("Cameras"), PXTheme::red, column),
               new StatTile(state.possible, QStringLiteral("Possible"), PXTheme::yellow, column),
               new StatTile(state.other, QStringLiteral("Other"), PXTheme::slate, column)};
    for (QWidget *t : std::as_const(m_tiles))
        tiles->addWidget(t, 1);
    box->addLayout(tiles);

    // 7. The note on what a scan cannot see.
    m_note = new PXLabel(limitationNote(state).value_or(QString()), PXTextStyle::caption, PXTheme::textTertiary, column);
    m_note->setAlignment(Qt::AlignHCenter);
    m_note->setWordWrap(true);
    m_note->setContentsMargins(0, 16, 0, 0);
    m_note->setVisible(!state.isScanning);
    box->addWidget(m_note);

    // 8. Flexible space.
    box->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // 9. Actions.
    m_viewDetailsHolder = new QWidget(column);
    auto *vdBox = new QVBoxLayout(m_viewDetailsHolder);
    // Room for the button's glow, which draws beyond it.
    vdBox->setContentsMargins(0, 0, 0, 18);
    m_viewDetails = new PXButton(liveResultsText(state.isScanning), QStringLiteral("arrow.right"),
                                 PXPrimaryButtonStyle{{PXTheme::sky, PXTheme::blue}}, m_viewDetailsHolder);
    m_viewDetails->setSymbol(QStringLiteral("arrow.right"), PXButton::SymbolPlacement::trailing);
    vdBox->addWidget(m_viewDetails);
    // Either callback may be empty; a click then does nothing.
    connect(m_viewDetails, &QAbstractButton::clicked, this, [this] {
        if (m_onViewDetails)
            m_onViewDetails();
    });
    box->addWidget(m_viewDetailsHolder);
    box->addSpacing(4);

    m_rescanHolder = new QWidget(column);
    auto *rsBox = new QVBoxLayout(m_rescanHolder);
    rsBox->setContentsMargins(0, 0, 0, 0);
    m_rescan = new PXPlainButton(QStringLiteral("Scan Again"), QStringLiteral("arrow.clockwise"),
                                 PXPlainButton::Look::plain, m_rescanHolder);
    // Keeps the plain button's clickable height at least 44 px regardless of its text.
    m_rescan->setMinimumClickHeight(44);
    rsBox->addWidget(m_rescan);
    connect(m_rescan, &QAbstractButton::clicked, this, [this] {
        if (m_onRescan)
            m_onRescan();
    });
    box->addWidget(m_rescanHolder);

    // Applies the initial state without transitions, which also sets the starting visibility of
    // the emblem, note and both actions.
    refresh(false);
}

PXScannerSummaryView::~PXScannerSummaryView() = default;

// --- Rules ---------------------------------------------------------------------------------------

PXScannerSummaryView::Verdict PXScannerSummaryView::verdict(const State &s)
{
    // Cameras outrank possible, which outranks completeness. Example: cameras 0, possible 2, scan
    // incomplete gives possible. Incomplete is reported only after scanning stops with zero
    // counts; while scanning, an incomplete flag still reads clear.
    if (s.cameras > 0)
        return Verdict::found;
    if (s.possible > 0)
        return Verdict::possible;
    if (!s.scanIncomplete)
        return Verdict::clear;
    if (s.isScanning)
        return Verdict::clear;
    return Verdict::incomplete;
}

// Possible and incomplete share orange; clear falls through to green.
QColor PXScannerSummaryView::verdictTint(Verdict v)
{
    switch (v) {
    case Verdict::found:
        return PXTheme::red;
    case Verdict::possible:
    case Verdict::incomplete:
        return PXTheme::orange;
    case Verdict::clear:
        break;
    }
    return PXTheme::green;
}

// Only a scan still running with no camera evidence gets the accent; a running scan with possible
// 1 already glows orange, and with cameras 1 red.
QColor PXScannerSummaryView::panelTint(const State &s)
{
    if (s.isScanning && s.cameras == 0 && s.possible == 0)
        return PXTheme::accent;
    return verdictTint(verdict(s));
}

// Found changes wording between a running and a finished scan; clear while scanning reads as the
// scan in progress.
QString PXScannerSummaryView::title(const State &s)
{
    switch (verdict(s)) {
    case Verdict::found:
        return s.isScanning ? QStringLiteral("Camera Evidence Detected") : QStringLiteral("Camera Evidence Found");
    case Verdict::possible:
        return QStringLiteral("Possible Camera Evidence");
    case Verdict::incomplete:
        return QStringLiteral("Scan Incomplete");
    case Verdict::clear:
        break;
    }
    return s.isScanning ? QStringLiteral("Scanning for Camera Evidence") : QStringLiteral("No Camera Evidence Found");
}

// Scanning overrides every verdict here. Counts use QString::number, not the locale: cameras 1
// reads "Strong camera evidence on 1 device."
QString PXScannerSummaryView::subtitle(const State &s)
{
    if (s.isScanning)
        return QStringLiteral("Probing devices on this network for camera signatures\u2026");
    switch (verdict(s)) {
    case Verdict::found:
        return QStringLiteral("Strong camera evidence on ") + QString::number(s.cameras) + QLatin1Char(' ')
            + deviceWord(s.cameras) + QStringLiteral(". Review each one to decide whether it belongs here.");
    case Verdict::possible:
        return QStringLiteral("Possible camera evidence on ") + QString::number(s.possible) + QLatin1Char(' ')
            + deviceWord(s.possible) + QStringLiteral(". Review the results to learn more.");
    case Verdict::incomplete:
        return QStringLiteral("Pexora found no camera evidence, but the scan was incomplete.");
    case Verdict::clear:
        break;
    }
    return QStringLiteral("Pexora found no camera evidence on the visible network.");
}

QString PXScannerSummaryView::emblemSymbol(Verdict v)
{
    switch (v) {
    case Verdict::found:
        return QStringLiteral("exclamationmark.shield.fill");
    case Verdict::possible:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Verdict::incomplete:
        return QStringLiteral("wifi.exclamationmark");
    case Verdict::clear:
        break;
    }
    return QStringLiteral("checkmark.shield.fill");
}

QString PXScannerSummaryView::statusLabel(const State &s)
{
    if (s.isScanning)
        return QStringLiteral("Scanning in progress");
    switch (verdict(s)) {
    case Verdict::found:
        return QStringLiteral("Camera Evidence Found");
    case Verdict::possible:
        return QStringLiteral("Possible Camera Evidence");
    case Verdict::incomplete:
        return QStringLiteral("Scan Incomplete");
    case Verdict::clear:
        break;
    }
    return QStringLiteral("No Camera Evidence Found");
}

// Depends only on the flags, never on counts: a finished complete scan with 3 cameras still reads
// "Scan Complete".
QString PXScannerSummaryView::statusText(const State &s)
{
    if (s.isScanning)
        return QStringLiteral("Live Scan");
    return s.scanIncomplete ? QStringLiteral("Scan Incomplete") : QStringLiteral("Scan Complete");
}

// Incomplete scans get the visibility warning; every other finished scan gets the general limits
// note.
std::optional<QString> PXScannerSummaryView::limitationNote(const State &s)
{
    if (s.isScanning)
        return std::nullopt;
    if (s.scanIncomplete)
        return QStringLiteral("The scan could not verify full network visibility. Guest isolation or network settings "
                              "can hide devices.");
    return QStringLiteral("A network scan can miss powered-off, isolated, or cloud-only cameras. It cannot determine "
                          "whether a camera is hidden or authorized.");
}

QString PXScannerSummaryView::liveResultsText(bool isScanning)
{
    return isScanning ? QStringLiteral("View Live Results") : QStringLiteral("View Results");
}

// Formats with the default QLocale, so 12345 shows as "12,345" in an English locale.
QString PXScannerSummaryView::tileValueText(qint64 value)
{
    return QLocale().toString(value);
}

// Zero greys out; any count from 1 up is white.
QColor PXScannerSummaryView::tileValueColor(qint64 value)
{
    return value >= 1 ? PXTheme::white : PXTheme::textTertiary;
}

// Zero gets no card tint; from 1 up the card takes the tile's colour.
std::optional<QColor> PXScannerSummaryView::tileCardTint(qint64 value, const QColor &tint)
{
    if (value >= 1)
        return tint;
    return std::nullopt;
}

// --- State ---------------------------------------------------------------------------------------

void PXScannerSummaryView::setState(const State &state)
{
    // An identical state returns at once, so no refresh, timer restart or feedback happens. The
    // old state is kept to compare counts and the scanning flag.
    if (state == m_state)
        return;
    const State old = m_state;
    m_state = state;
    const bool countsChanged = old.cameras != state.cameras || old.possible != state.possible || old.other != state.other;
    // Every count change before the button is revealed restarts the countdown, so it appears only
    // after the counts hold still for the full delay.
    if (countsChanged && !m_detailsButtonVisible)
        restartInactivityTimer();
    if (state.isScanning != old.isScanning) {
        if (state.isScanning) {
            if (!m_detailsButtonVisible)
                restartInactivityTimer();
        } else {
            // Ending a scan latches the button as revealed for good and stops the countdown.
            // Feedback is emitted only while the panel is visible: warning with any cameras,
            // success otherwise, including possible-only results.
            m_detailsButtonVisible = true;
            m_inactivityTask->stop();
            if (isVisible())
                Q_EMIT feedbackRequested(state.cameras > 0 ? Feedback::warning : Feedback::success);
        }
    }
    refresh(true);
}

bool PXScannerSummaryView::isViewDetailsOffered() const
{
    // The button is never offered when the screen opted out. Otherwise a finished scan offers it
    // even if the latch was never set, such as a panel built after the scan ended.
    return m_showsViewDetails && (m_detailsButtonVisible || !m_state.isScanning);
}

bool PXScannerSummaryView::isRevealTimerRunning() const
{
    return m_inactivityTask->isActive();
}

void PXScannerSummaryView::setRevealDelay(int milliseconds)
{
    m_inactivityTask->setInterval(milliseconds);
}

// Stopping first makes a restart begin the full delay again; once the button is revealed the timer
// is never started.
void PXScannerSummaryView::restartInactivityTimer()
{
    m_inactivityTask->stop();
    if (m_detailsButtonVisible)
        return;
    m_inactivityTask->start();
}

// A timeout after the scan ended does nothing, since setState has already revealed the button.
// Only the actions are refreshed, not the whole panel.
void PXScannerSummaryView::inactivityElapsed()
{
    if (!m_state.isScanning)
        return;
    m_detailsButtonVisible = true;
    refreshActions(true);
}

// Resumes the countdown from the full delay after hideEvent stopped it.
void PXScannerSummaryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_state.isScanning && !m_detailsButtonVisible)
        restartInactivityTimer();
}

void PXScannerSummaryView::hideEvent(QHideEvent *event)
{
    // Nothing is revealed behind the user's back.
    m_inactivityTask->stop();
    QWidget::hideEvent(event);
}

// Recomputes every derived value from m_state and pushes it into the widgets; animated selects
// transitions over direct visibility changes.
void PXScannerSummaryView::refresh(bool animated)
{
    const State &s = m_state;
    const Verdict v = verdict(s);
    const QColor panel = panelTint(s);
    m_background->setGlow(panel);
    m_dot->setTint(panel);
    m_dot->setActive(s.isScanning);
    m_statusText->setText(statusText(s));

    m_radar->setMode(s.isScanning ? PXRadarView::Mode::scanning : PXRadarView::Mode::complete);
    m_radar->setTint(s.isScanning ? PXTheme::accent : verdictTint(v));
    m_radar->setCounts(s.cameras, s.possible, s.other);
    m_radarBlock->setAccessibleName(statusLabel(s));
    m_emblem->setSymbol(emblemSymbol(v));
    m_emblem->setTint(verdictTint(v));
    // The emblem scales in from 0.6 of its size as it fades.
    const auto emblemSpec = PXTransition::fadeScale(0.6, emblemResponse, emblemDamping);
    if (animated)
        PXTransition::setShown(m_emblemHolder, !s.isScanning, emblemSpec);
    else
        m_emblemHolder->setVisible(!s.isScanning);

    m_title->setText(title(s));
    m_subtitle->setText(subtitle(s));
    // The casts rely on m_tiles holding only StatTiles, in the constructor's order.
    static_cast<StatTile *>(m_tiles[0])->setValue(s.cameras);
    static_cast<StatTile *>(m_tiles[1])->setValue(s.possible);
    static_cast<StatTile *>(m_tiles[2])->setValue(s.other);

    const std::optional<QString> note = limitationNote(s);
    // The note's text is replaced only when a note exists, so a note fading out keeps its last
    // text instead of going blank.
    if (note)
        m_note->setText(*note);
    if (animated)
        PXTransition::setShown(m_note, note.has_value(), PXTransition::fade(actionsFadeMs));
    else
        m_note->setVisible(note.has_value());
    refreshActions(animated);
}

// The button's text and accessible name follow the scanning flag; the live-results holder slides
// 24 px as it fades, and rescan appears only once scanning has stopped.
void PXScannerSummaryView::refreshActions(bool animated)
{
    m_viewDetails->setText(liveResultsText(m_state.isScanning));
    m_viewDetails->setAccessibleName(liveResultsText(m_state.isScanning));
    const bool offered = isViewDetailsOffered();
    const bool rescan = !m_state.isScanning;
    if (animated) {
        PXTransition::setShown(m_viewDetailsHolder, offered, PXTransition::fadeMove(QPointF(0, 24), actionsFadeMs));
        PXTransition::setShown(m_rescanHolder, rescan, PXTransition::fade(actionsFadeMs));
    } else {
        m_viewDetailsHolder->setVisible(offered);
        m_rescanHolder->setVisible(rescan);
    }
}
