#include "Pexora/app/PXReadyView.h"

#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXEasing.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXLayerCache.h"
#include "Pexora/ui/PXLiveDot.h"
#include "Pexora/ui/PXMotion.h"
#include "Pexora/ui/PXRadarView.h"
#include "Pexora/ui/PXShadow.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTag.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXWordmark.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

constexpr qreal wordmarkSize = 20;
constexpr qreal accountSide = 36;
constexpr qreal accountSymbolSize = 20;
constexpr qreal playSymbolSize = 36;
constexpr qreal playSymbolOffset = 3;
constexpr qreal ringLineWidth = 1.5;
constexpr qreal ringOpacity = 0.7;
// Room around the play button for the grown ring (1.9 times, breathing) and the glow.
constexpr int playHaloMargin = 52;
// The button is a little larger than its disc, so that the breathing disc is never clipped.
constexpr int playButtonFrame = 110;

QRectF discRect(const QRectF &frame)
{
    const qreal side = PXReadyView::playButtonSide;
    return QRectF(frame.center() - QPointF(side, side) / 2, QSizeF(side, side));
}

// The green "Ready" status: a live dot and the word in small capitals on a faint capsule.
class ReadyPill final : public QWidget
{
public:
    explicit ReadyPill(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(11, 6, 11, 6);
        row->setSpacing(7);
        row->addWidget(new PXLiveDot(PXTheme::green, true, this), 0, Qt::AlignVCenter);
        auto *label = new PXLabel(QObject::tr("Ready"), PXTextStyle::caption2, PXTheme::green, this);
        label->setWeight(QFont::DemiBold).setTracking(1.2).setUpperCase(true);
        row->addWidget(label, 0, Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(QObject::tr("Ready"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The live dot repaints a corner of the pill every frame: copy the capsule, never redraw it.
        QPainter p(this);
        m_cache.draw(p, event->region(), size(), devicePixelRatioF(), QStringLiteral("pill"), [this](QPainter &cp) {
            const QRectF r = rect();
            cp.fillPath(PXShapes::capsule(r), PXTheme::withOpacity(PXTheme::green, 0.12));
            cp.strokePath(PXShapes::capsule(PXShapes::strokeInset(r, 1)),
                          QPen(PXTheme::withOpacity(PXTheme::green, 0.28), 1));
        });
    }

private:
    PXLayerCache m_cache;
};

// The Account button's label: a symbol on a faint disc.
class AccountFace final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath disc;
        disc.addEllipse(r);
        p.fillPath(disc, PXTheme::chipFill);
        p.setPen(QPen(PXTheme::hairline, 1));
        p.drawEllipse(PXShapes::strokeInset(r, 1));
        PXSymbol::draw(p, r, QStringLiteral("person.crop.circle"), PXTheme::textSecondary, accountSymbolSize);
    }
};

// The breath changes the button's size by about five points. Drawn in this many fixed sizes,
// half a point apart and each rendered once, a frame only copies pixels: scaling them each frame costs far more (the
// raster engine hands smooth transforms to its thread pool) and the steps do not show.
constexpr int breathSteps = 10;

int breathStep(qreal scale)
{
    const qreal t = (scale - PXReadyView::breathMin) / (PXReadyView::breathMax - PXReadyView::breathMin);
    return std::clamp(int(std::lround(t * (breathSteps - 1))), 0, breathSteps - 1);
}

// `rect` as bands of at most 64 rows, alternately one pixel narrower at each side so that the
// region keeps them apart. Painted band by band, no blend is tall enough for the raster engine to
// hand it to its thread pool, whose wake-ups would cost more than the blend itself.
QRegion bands(const QRect &rect)
{
    constexpr int rows = 64;
    QRegion region;
    int index = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += rows, ++index) {
        const int inset = index % 2;
        region += QRect(rect.left() + inset, y, rect.width() - 2 * inset, std::min(rows, rect.bottom() + 1 - y));
    }
    return region;
}

qreal breathScale(int step)
{
    return PXReadyView::breathMin + (PXReadyView::breathMax - PXReadyView::breathMin) * step / (breathSteps - 1);
}

// The play button's label: the brand disc with its highlight and the play symbol, breathing.
class PlayFace final : public QWidget
{
public:
    PlayFace(std::function<qreal()> scale, QWidget *parent) : QWidget(parent), m_scale(std::move(scale)) {}

    static void paintFace(QPainter &p, const QRectF &frame, qreal scale)
    {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = discRect(frame);
        p.translate(r.center());
        p.scale(scale, scale);
        p.translate(-r.center());
        QPainterPath disc;
        disc.addEllipse(r);
        p.fillPath(disc, PXTheme::brandGradient(r));
        QLinearGradient highlight(r.topLeft(), r.bottomLeft());
        highlight.setColorAt(0, PXTheme::withOpacity(Qt::white, 0.55));
        highlight.setColorAt(1, PXTheme::withOpacity(Qt::white, 0.05));
        p.setPen(QPen(QBrush(highlight), 1));
        p.drawEllipse(PXShapes::strokeInset(r, 1));
        PXSymbol::draw(p, r.translated(playSymbolOffset, 0), QStringLiteral("play.fill"), Qt::white, playSymbolSize);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const int step = breathStep(m_scale());
        const qreal dpr = devicePixelRatioF();
        if (dpr != m_cacheRatio || size() != m_cacheSize) {
            for (QPixmap &pixmap : m_cache)
                pixmap = QPixmap();
            m_cacheRatio = dpr;
            m_cacheSize = size();
        }
        QPixmap &pixmap = m_cache[std::size_t(step)];
        if (pixmap.isNull()) {
            pixmap = QPixmap((QSizeF(size()) * dpr).toSize());
            pixmap.setDevicePixelRatio(dpr);
            pixmap.fill(Qt::transparent);
            QPainter cp(&pixmap);
            paintFace(cp, rect(), breathScale(step));
        }
        QPainter p(this);
        // Rectangle by rectangle: the ring's repaints cross the face in thin bands.
        PXLayerCache::blit(p, event->region(), pixmap, dpr);
    }

private:
    std::function<qreal()> m_scale;
    std::array<QPixmap, breathSteps> m_cache;
    qreal m_cacheRatio = 0;
    QSize m_cacheSize;
};

// The play button's glow and pulse ring, under the button and reaching beyond it. It paints
// only what it is asked to, rectangle by rectangle: the ring's frames repaint thin bands along
// the ring, and tall blends are what the raster engine hands to its thread pool.
class PlayHalo final : public QWidget
{
public:
    PlayHalo(std::function<PXReadyView::PulseFrame()> frame, QWidget *parent)
        : QWidget(parent), m_frame(std::move(frame))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // The disc of the button at rest, in the halo's coordinates.
    QRectF disc() const
    {
        return discRect(QRectF(rect()).marginsRemoved(QMarginsF(playHaloMargin, playHaloMargin, playHaloMargin,
                                                                 playHaloMargin)));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const PXReadyView::PulseFrame frame = m_frame();
        const QRectF button = disc();
        const QPointF centre = button.center();
        const qreal dpr = devicePixelRatioF();
        if (dpr != m_cacheRatio || size() != m_cacheSize) {
            for (QImage &image : m_shadows)
                image = QImage();
            m_cacheRatio = dpr;
            m_cacheSize = size();
        }
        const int step = breathStep(frame.buttonScale);
        QImage &shadow = m_shadows[std::size_t(step)];
        if (shadow.isNull()) {
            const qreal s = breathScale(step);
            QPainterPath glow;
            glow.addEllipse(QRectF(centre - QPointF(button.width(), button.height()) * s / 2, button.size() * s));
            shadow = PXShadow::render(glow, QRectF(rect()), dpr, PXReadyView::playShadowRadius,
                                      PXTheme::withOpacity(PXTheme::accent, PXReadyView::playShadowOpacity));
        }

        // The ring is scaled as drawn, line width included, like the rest of the button.
        const bool hasRing = frame.ringOpacity > 0.001;
        const qreal scale = frame.ringScale * frame.buttonScale;
        const qreal outer = button.width() * scale / 2;
        const qreal width = ringLineWidth * scale;
        const QColor ringColor = PXTheme::withOpacity(PXTheme::accent, ringOpacity * frame.ringOpacity);

        QPainter p(this);
        for (const QRect &rect : event->region()) {
            const QRectF r(rect);
            p.drawImage(r, shadow, QRectF(r.topLeft() * dpr, r.size() * dpr));
            if (hasRing && touchesRing(rect, centre, outer, width)) {
                const QSize size = (QSizeF(rect.size()) * dpr).toSize();
                ringPiece(rect, centre, outer, width, ringColor, dpr);
                p.drawImage(r, m_piece, QRectF(QPointF(0, 0), QSizeF(size)));
            }
        }
    }

    static bool touchesRing(const QRect &rect, QPointF centre, qreal outer, qreal width)
    {
        const qreal nx = std::clamp<qreal>(centre.x(), rect.left(), rect.right() + 1) - centre.x();
        const qreal ny = std::clamp<qreal>(centre.y(), rect.top(), rect.bottom() + 1) - centre.y();
        const qreal fx = std::max(std::abs(rect.left() - centre.x()), std::abs(rect.right() + 1 - centre.x()));
        const qreal fy = std::max(std::abs(rect.top() - centre.y()), std::abs(rect.bottom() + 1 - centre.y()));
        return std::hypot(nx, ny) <= outer + 1 && std::hypot(fx, fy) >= outer - width - 1;
    }

    // The ring's pixels inside `rect`, antialiased by their distance from its edges, into the
    // top-left corner of the scratch image. Computing a few thousand pixels is cheaper than
    // rasterizing the ring's path for every rectangle.
    void ringPiece(const QRect &rect, QPointF centre, qreal outer, qreal width, const QColor &color, qreal dpr)
    {
        const QSize size = (QSizeF(rect.size()) * dpr).toSize();
        if (m_piece.width() < size.width() || m_piece.height() < size.height())
            m_piece = QImage(size.expandedTo(m_piece.size()), QImage::Format_ARGB32_Premultiplied);
        QImage &piece = m_piece;
        const QRgb premultiplied = qPremultiply(color.rgba());
        const qreal inner = outer - width;
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(piece.scanLine(y));
            const qreal dy = rect.top() + (y + 0.5) / dpr - centre.y();
            for (int x = 0; x < size.width(); ++x) {
                const qreal dx = rect.left() + (x + 0.5) / dpr - centre.x();
                const qreal d = std::sqrt(dx * dx + dy * dy);
                const qreal coverage = std::clamp(std::min(d - inner, outer - d) * dpr + 0.5, 0.0, 1.0)
                                       * std::clamp(width * dpr, 0.0, 1.0);
                line[x] = coverage <= 0 ? 0 : coverage >= 1 ? premultiplied : multiplied(premultiplied, coverage);
            }
        }
    }

    static QRgb multiplied(QRgb premultiplied, qreal factor)
    {
        const int f = int(factor * 256);
        return qRgba(qRed(premultiplied) * f >> 8, qGreen(premultiplied) * f >> 8, qBlue(premultiplied) * f >> 8,
                     qAlpha(premultiplied) * f >> 8);
    }

private:
    std::function<PXReadyView::PulseFrame()> m_frame;
    std::array<QImage, breathSteps> m_shadows;
    QImage m_piece; // scratch for the ring's pixels
    qreal m_cacheRatio = 0;
    QSize m_cacheSize;
};

// The radar with the play button over its centre. The radar is a square of at most 320 points
// that gives up height before anything else on the screen; the button keeps its size.
class RadarBlock final : public QWidget
{
public:
    RadarBlock(PXRadarView *radar, QWidget *halo, QWidget *button, QWidget *parent)
        : QWidget(parent), m_radar(radar), m_halo(halo), m_button(button)
    {
        radar->setParent(this);
        halo->setParent(this);
        button->setParent(this);
        halo->stackUnder(button);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override { return {PXReadyView::radarMaxWidth, PXReadyView::radarMaxWidth}; }
    QSize minimumSizeHint() const override
    {
        return {playButtonFrame, playButtonFrame};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int side = std::min({width(), height(), PXReadyView::radarMaxWidth});
        const QPoint centre = rect().center();
        m_radar->setGeometry(QRect(0, 0, side, side).translated(centre - QRect(0, 0, side, side).center()));
        const int b = playButtonFrame;
        const QRect button = QRect(0, 0, b, b).translated(centre - QRect(0, 0, b, b).center());
        m_button->setGeometry(button);
        m_halo->setGeometry(button.marginsAdded(QMargins(playHaloMargin, playHaloMargin, playHaloMargin, playHaloMargin)));
    }

private:
    PXRadarView *m_radar;
    QWidget *m_halo;
    QWidget *m_button;
};

// A row of the column itself rather than a widget of its own: the Account button's focus ring
// reaches a few points beyond the button, and a row widget would cut it off at its right edge;
// the column's padding leaves it room.
QHBoxLayout *makeHeader(PXButton *accountButton, QWidget *column)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 0);
    row->addWidget(new PXWordmark(wordmarkSize, column), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(new ReadyPill(column), 0, Qt::AlignVCenter);
    row->addWidget(accountButton, 0, Qt::AlignVCenter);
    return row;
}

QWidget *makeTitleBlock(QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *title = new PXLabel(QObject::tr("Ready to Scan"), PXTextStyle::largeTitle, Qt::white, block);
    title->setWeight(QFont::Bold);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *sentence = new PXLabel(PXReadyView::explanation(), PXTextStyle::callout, PXTheme::textSecondary, block);
    sentence->setAlignment(Qt::AlignHCenter);
    sentence->setWordWrap(true);
    column->addWidget(sentence);
    block->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return block;
}

QWidget *makeChipRow(QWidget *parent)
{
    auto *chips = new QWidget(parent);
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 18, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    for (const QString &chip : PXReadyView::probeChips())
        row->addWidget(new PXTag(chip, PXTheme::textSecondary, chips));
    row->addStretch(1);
    chips->setAccessibleName(PXReadyView::probesAccessibleName());
    chips->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return chips;
}

} // namespace

QStringList PXReadyView::probeChips()
{
    return {QStringLiteral("ONVIF"), QStringLiteral("RTSP"), QStringLiteral("mDNS"),
            QStringLiteral("SSDP"),  QStringLiteral("ARP"),  QStringLiteral("HTTP")};
}

QString PXReadyView::probesAccessibleName()
{
    return QObject::tr("Probes ONVIF, RTSP, mDNS, SSDP, ARP and HTTP");
}

QString PXReadyView::explanation()
{
    return QStringLiteral("Pexora checks the network this computer is on for cameras and streaming devices.");
}

PXReadyView::PulseFrame PXReadyView::pulseFrame(bool pulse, double elapsed)
{
    if (!pulse)
        return {};
    const double t = std::max(0.0, elapsed);
    const double ring = PXEasing::easeOut(std::fmod(t, ringPeriod) / ringPeriod);
    // The breath runs there and back: 0.98 to 1.03 in one period, back in the next.
    const double phase = std::fmod(t, 2 * breathPeriod) / breathPeriod;
    const double breath = PXEasing::easeInOut(phase <= 1 ? phase : 2 - phase);
    return {1 + (ringMaxScale - 1) * ring, ringRestOpacity * (1 - ring), breathMin + (breathMax - breathMin) * breath};
}

PXReadyView::PXReadyView(QWidget *parent) : QWidget(parent)
{
    QWidget *column = PXBackground::centredColumn(this, PXTheme::accent, columnWidth + 48);

    m_accountButton = new PXButton(PXCardButtonStyle{}, column);
    m_accountButton->setContent(new AccountFace(m_accountButton));
    m_accountButton->setFixedSize(int(accountSide), int(accountSide));
    m_accountButton->setCornerRadius(accountSide / 2);
    m_accountButton->setAccessibleName(tr("Account"));
    connect(m_accountButton, &PXButton::clicked, this, &PXReadyView::accountRequested);

    m_radar = new PXRadarView(PXRadarView::Mode::idle, PXTheme::accent, 0, 0, 0);
    m_playButton = new PXButton(PXCardButtonStyle{});
    m_playFace = new PlayFace([this] { return currentPulseFrame().buttonScale; }, m_playButton);
    m_playButton->setContent(m_playFace);
    m_playButton->setFixedSize(playButtonFrame, playButtonFrame);
    m_playButton->setCornerRadius(playButtonFrame / 2.0);
    m_playButton->setAccessibleName(tr("Start scan"));
    connect(m_playButton, &PXButton::clicked, this, &PXReadyView::startScanRequested);
    m_playHalo = new PlayHalo([this] { return currentPulseFrame(); }, nullptr);
    auto *radarBlock = new RadarBlock(m_radar, m_playHalo, m_playButton, column);
    // The clock repaints what subscribes to it as a whole; this screen repaints only what moved,
    // so what it subscribes is an empty pacer, and it follows the clock's ticks itself.
    m_pacer = new QWidget(this);
    m_pacer->setFixedSize(0, 0);
    connect(&PXAnimationClock::instance(), &PXAnimationClock::ticked, this, &PXReadyView::frameTick);

    m_startButton = new PXButton(tr("Start Scan"), QStringLiteral("dot.radiowaves.left.and.right"),
                                 PXPrimaryButtonStyle{{PXTheme::sky, PXTheme::blue}}, column);
    connect(m_startButton, &PXButton::clicked, this, &PXReadyView::startScanRequested);

    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 0, 24, 24);
    stack->setSpacing(0);
    stack->addLayout(makeHeader(m_accountButton, column));
    stack->addSpacerItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stack->addWidget(radarBlock);
    stack->addSpacerItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stack->addWidget(makeTitleBlock(column));
    stack->addWidget(makeChipRow(column));
    stack->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stack->addWidget(m_startButton);
}

PXReadyView::~PXReadyView()
{
    PXAnimationClock::instance().unsubscribe(m_pacer);
}

bool PXReadyView::isAnimating() const
{
    return PXAnimationClock::instance().isSubscribed(m_pacer);
}

PXReadyView::PulseFrame PXReadyView::currentPulseFrame() const
{
    return pulseFrame(m_pulse, PXAnimationClock::instance().now() - m_pulseStart);
}

void PXReadyView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Motion is asked once, as the screen appears: turning it off later starts nothing here.
    if (!m_pulse && !PXMotion::instance().reduceMotion()) {
        m_pulse = true;
        m_pulseStart = PXAnimationClock::instance().now();
    }
    updateAnimation();
}

void PXReadyView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void PXReadyView::updateAnimation()
{
    const bool run = m_pulse && isVisible();
    PXAnimationClock::instance().setSubscribed(m_pacer, run, PXAnimationClock::Rate::half);
    m_lastOuter = 0;
    m_lastInner = 0;
    m_lastStep = -1;
}

QRegion PXReadyView::ringRegion(QPointF centre, qreal radius, qreal lineWidth)
{
    // Bands of a few rows, each holding the ring's two arcs (or one span across, near the top
    // and bottom), a pixel wider on each side for the antialiased edge.
    constexpr int band = 12;
    QRegion region;
    const qreal inner = radius - lineWidth - 1;
    const int top = int(std::floor(centre.y() - radius - 1));
    const int bottom = int(std::ceil(centre.y() + radius + 1));
    for (int y = top; y < bottom; y += band) {
        const qreal y0 = y - centre.y();
        const qreal y1 = y + band - centre.y();
        const qreal nearest = (y0 <= 0 && y1 >= 0) ? 0 : std::min(std::abs(y0), std::abs(y1));
        const qreal farthest = std::max(std::abs(y0), std::abs(y1));
        if (nearest > radius + 1)
            continue;
        const qreal outerHalf = std::sqrt(std::max<qreal>(0, (radius + 1) * (radius + 1) - nearest * nearest)) + 1;
        const qreal innerHalf = farthest < inner ? std::sqrt(inner * inner - farthest * farthest) - 1 : 0;
        const int left = int(std::floor(centre.x() - outerHalf));
        const int right = int(std::ceil(centre.x() + outerHalf));
        if (innerHalf <= 1) {
            region += QRect(left, y, right - left, band);
        } else {
            const int innerLeft = int(std::ceil(centre.x() - innerHalf));
            const int innerRight = int(std::floor(centre.x() + innerHalf));
            region += QRect(left, y, innerLeft - left, band);
            region += QRect(innerRight, y, right - innerRight, band);
        }
    }
    return region;
}

void PXReadyView::frameTick()
{
    if (!isAnimating())
        return;
    // The pulse is slow and soft: half the clock's rate draws it as smoothly at half the cost.
    if (!PXAnimationClock::instance().isFrameFor(PXAnimationClock::Rate::half))
        return;
    auto *halo = static_cast<PlayHalo *>(m_playHalo);
    const PulseFrame frame = currentPulseFrame();
    const QRectF disc = halo->disc();
    const qreal scale = frame.ringScale * frame.buttonScale;
    const qreal outer = disc.width() * scale / 2;
    const qreal inner = outer - ringLineWidth * scale;
    const int step = breathStep(frame.buttonScale);
    if (step != m_lastStep) {
        // The glow and the face change size: all of it.
        halo->update(bands(halo->rect()));
        m_playFace->update(bands(m_playFace->rect()));
    } else if (outer >= m_lastOuter) {
        // Growing: one band from the old ring's inner edge to the new ring's outer edge.
        halo->update(ringRegion(disc.center(), outer, outer - std::min(inner, m_lastInner)));
    } else {
        // A new round: the faded ring at the rim and the new one at the button.
        halo->update(ringRegion(disc.center(), m_lastOuter, m_lastOuter - m_lastInner)
                     + ringRegion(disc.center(), outer, outer - inner));
    }
    m_lastOuter = outer;
    m_lastInner = inner;
    m_lastStep = step;
}
