/*
 * Builds one permission card and keeps it in step with its item. presentation() turns a kind and a
 * status into the card's text, symbols, tints and optional action. The row holds the presentation
 * it animates from and the one it animates to. Status values reach statusReceived through the
 * item's subscription; a changed status runs applyStatus, which restarts a spring from 0 to 1 and
 * joins the shared animation clock, whose ticks drive paintTransition until the spring settles or
 * the row is hidden. The action button sits in a PXPermissionReveal, so it grows in and out as the
 * action comes and goes, and presses go through primaryAction.
 */
#include "Pexora/app/PXPermissionRow.h"

#include "Pexora/app/PXPermissionItem.h"
#include "Pexora/app/PXPermissionReveal.h"
#include "Pexora/app/PXPermissionSettings.h"
#include "Pexora/ui/PXAnimationClock.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXIconBadge.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXPill.h"
#include "Pexora/ui/PXTheme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Damping of the status spring. The badge, pill and card all follow its one value, clamped to
// 0...1 wherever it is read.
constexpr double dampingFraction = 0.85;

// A straight blend of each RGBA channel, alpha included, so a clear end fades rather than darkens.
// The early returns hand back an exact end for t outside 0...1. Mixing opaque black with opaque
// white at 0.25 gives 0.25 in each colour channel and alpha 1.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

// The status pill, whose old content fades into the new while its width and colour follow.
class FadingPill final : public QWidget
{
public:
    explicit FadingPill(QWidget *parent)
        : QWidget(parent)
    {
        // A fixed policy makes the layout take sizeHint as it stands, so the width set() asks for
        // each frame is the width the pill gets.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Called once per frame during a transition. The accessible name takes the target text at once
    // rather than the blend, and updateGeometry makes the layout ask sizeHint again.
    void set(const PXPermissionRow::Presentation &from, const PXPermissionRow::Presentation &to, qreal progress)
    {
        m_from = from;
        m_to = to;
        m_progress = progress;
        setAccessibleName(to.pillText);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        // The width moves between the two pills' widths while the height is the taller of the two,
        // so the title line does not bounce. Going from a 70-wide pill to a 90-wide one, progress
        // 0.5 asks for 80.
        const QSizeF a = PXPill::layout(m_from.pillText, m_from.pillSymbol).size;
        const QSizeF b = PXPill::layout(m_to.pillText, m_to.pillSymbol).size;
        return QSizeF(a.width() + (b.width() - a.width()) * m_progress, std::max(a.height(), b.height()))
            .toSize();
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor tint = mix(m_from.statusTint, m_to.statusTint, m_progress);
        // A change of colour alone is drawn as one pill at full opacity, because two
        // half-transparent copies would not add up to a solid one.
        const bool sameContent = m_from.pillText == m_to.pillText && m_from.pillSymbol == m_to.pillSymbol;
        if (sameContent || m_progress >= 1) {
            paintPill(painter, m_to, tint, 1);
            return;
        }
        // A cross-fade: the old pill at 1 - progress and the new one at progress, both in the same
        // blended tint.
        paintPill(painter, m_from, tint, 1 - m_progress);
        paintPill(painter, m_to, tint, m_progress);
    }

private:
    void paintPill(QPainter &painter, const PXPermissionRow::Presentation &p, const QColor &tint, qreal opacity)
    {
        // At progress 0 the new pill is skipped entirely; at 1 the old one is.
        if (opacity <= 0)
            return;
        const QSizeF size = PXPill::layout(p.pillText, p.pillSymbol).size;
        // Anchored at the trailing edge, where the row's layout pins the pill.
        const QRectF rect(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
        // Saving and restoring keeps this pill's opacity from carrying over to the next one
        // painted.
        painter.save();
        painter.setOpacity(opacity);
        PXPill::paint(painter, rect, p.pillText, p.pillSymbol, tint);
        painter.restore();
    }

    PXPermissionRow::Presentation m_from;
    PXPermissionRow::Presentation m_to;
    // 1 means settled: with no transition set, only m_to is painted.
    qreal m_progress = 1;
};

} // namespace

// Without an opener, PXPermissionSettings::open is used. The spring starts at rest at 1, so the
// first frame shows the current status without motion.
PXPermissionRow::PXPermissionRow(Item item, SettingsOpener opener, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_opener(opener ? std::move(opener) : SettingsOpener([](Kind kind) { PXPermissionSettings::open(kind); }))
    , m_status(m_item->status())
    , m_transition(statusResponse, dampingFraction, 1)
{
    Q_ASSERT(m_item);
    const Kind kind = m_item->kind();
    // Both ends are the same, so nothing fades at construction.
    m_from = m_to = presentation(kind, m_status);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new PXCardBackground(cornerRadius, m_to.cardTint, this);
    outer->addWidget(m_card);

    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(padding, padding, padding, 0);
    head->setSpacing(headSpacing);
    m_badge = new PXIconBadge(m_to.symbol, m_to.statusTint, badgeSize, m_card);
    head->addWidget(m_badge, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(textSpacing);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(0);
    m_title = new PXLabel(m_to.title, PXTextStyle::headline, PXTheme::white, m_card);
    titleLine->addWidget(m_title, 0, Qt::AlignVCenter);
    titleLine->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *pill = new FadingPill(m_card);
    pill->set(m_from, m_to, 1);
    m_pill = pill;
    titleLine->addWidget(m_pill, 0, Qt::AlignVCenter);
    text->addLayout(titleLine);
    m_explanation = new PXLabel(m_to.explanation, PXTextStyle::subheadline, PXTheme::textSecondary, m_card);
    m_explanation->setWordWrap(true);
    m_explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->addWidget(m_explanation);
    // The note follows the item: it is hidden while empty and updated through noteChanged. Using
    // this row as the connection's context ends the connection when the row is destroyed.
    m_note = new PXLabel(m_item->note(), PXTextStyle::footnote, PXTheme::textSecondary, m_card);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_note->setVisible(!m_item->note().isEmpty());
    text->addWidget(m_note);
    connect(m_item.get(), &PXPermissionItem::noteChanged, this, [this](const QString &note) {
        m_note->setText(note);
        m_note->setVisible(!note.isEmpty());
    });
    // A short text next to the taller badge keeps to the top.
    text->addStretch(1);
    head->addLayout(text, 1);
    cardLayout->addLayout(head);

    // The button is built even when there is no action, from an empty Action, so that a later
    // status can fill it in and reveal it.
    const Action action = m_to.action.value_or(Action{});
    m_button = new PXButton(action.title, action.symbol, PXPrimaryButtonStyle{action.colors});
    m_button->setControlSize(PXControlSize::small);
    m_button->setAccessibleName(accessibleActionName(kind));
    connect(m_button, &PXButton::clicked, this, &PXPermissionRow::primaryAction);
    // The card's bottom padding stays when the button goes; the spacing above it goes with it.
    m_reveal = new PXPermissionReveal(m_button, PXPermissionReveal::Edge::top, buttonResponse, m_card);
    m_reveal->setContentMargins(QMargins(padding, spacing, padding, padding), padding);
    // Not animated: the card appears with the button already in or out.
    m_reveal->setRevealed(m_to.action.has_value(), false);
    cardLayout->addWidget(m_reveal);

    setAccessibleName(m_to.title);
    setAccessibleDescription(m_to.pillText);
    // Sets the hand cursor for the initial status before any request exists.
    applyRequesting();

    // The item delivers its current status at once, then every status it sets.
    m_item->subscribe(this, [this](Status status) { statusReceived(status); });
}

// Pending request callbacks share this flag, so one that arrives after the row is gone skips
// requestCompleted.
PXPermissionRow::~PXPermissionRow()
{
    *m_alive = false;
}

// The first switch depends only on the kind, the second only on the status. The two network kinds
// look the same. Only authorized sets a card tint, and only denied and notDetermined carry an
// action.
PXPermissionRow::Presentation PXPermissionRow::presentation(Kind kind, Status status)
{
    Presentation p;
    switch (kind) {
    case Kind::camera:
        p.title = QStringLiteral("Camera");
        p.symbol = QStringLiteral("camera.fill");
        p.explanation = QStringLiteral("Lets Pexora list the cameras attached to this device.");
        break;
    case Kind::network1:
    case Kind::network2:
        p.title = QStringLiteral("Local Network");
        p.symbol = QStringLiteral("wifi");
        p.explanation =
            QStringLiteral("Lets Pexora discover cameras and other devices on the network this computer is connected to.");
        break;
    }
    switch (status) {
    case Status::authorized:
        p.pillText = QStringLiteral("Allowed");
        p.pillSymbol = QStringLiteral("checkmark");
        p.statusTint = PXTheme::green;
        p.cardTint = PXTheme::green;
        break;
    case Status::denied:
        p.pillText = QStringLiteral("Denied");
        p.pillSymbol = QStringLiteral("xmark");
        p.statusTint = PXTheme::red;
        p.action = Action{QStringLiteral("Open Settings"), QStringLiteral("gearshape.fill"),
                          {PXTheme::withOpacity(PXTheme::red, 0.85), PXTheme::red}};
        break;
    case Status::notDetermined:
        p.pillText = QStringLiteral("Required");
        p.pillSymbol = QStringLiteral("circle.dashed");
        p.statusTint = PXTheme::accent;
        p.action = Action{QStringLiteral("Allow Access"), QStringLiteral("checkmark.shield.fill"),
                          {PXTheme::sky, PXTheme::blue}};
        break;
    case Status::notSupported:
        p.pillText = QStringLiteral("Unavailable");
        p.pillSymbol = QStringLiteral("slash.circle");
        p.statusTint = PXTheme::slate;
        break;
    }
    return p;
}

QString PXPermissionRow::accessibleActionName(Kind kind)
{
    // Any status would give the same title, since the title depends on the kind alone; for the
    // camera this reads "Request Camera permission".
    return tr("Request %1 permission").arg(presentation(kind, Status::notDetermined).title);
}

bool PXPermissionRow::showsAction() const
{
    // The reveal's target rather than its motion, so this is already true while the button is
    // still growing in.
    return m_reveal->isRevealed();
}

void PXPermissionRow::primaryAction()
{
    // Ignored while a request runs. Authorized and notSupported statuses do nothing.
    if (m_requesting)
        return;
    if (m_status == Status::denied)
        openPrivacySettings();
    else if (m_status == Status::notDetermined)
        startRequest();
}

void PXPermissionRow::cardTapped()
{
    // Only a card with an action answers a tap: an unsupported item has nothing to ask for.
    if (m_requesting || !presentation(m_item->kind(), m_status).action)
        return;
    primaryAction();
}

void PXPermissionRow::openPrivacySettings()
{
    m_opener(m_item->kind());
}

void PXPermissionRow::startRequest()
{
    // Set before the request, so the button is already busy and the card untappable when the
    // callback runs.
    m_requesting = true;
    applyRequesting();
    // The row may be gone when the request ends; the item may outlive it.
    m_item->request([this, alive = m_alive] {
        if (*alive)
            requestCompleted();
    });
}

void PXPermissionRow::requestCompleted()
{
    // Whatever the outcome, and also when it set no status, the request is over.
    if (!m_requesting)
        return;
    m_requesting = false;
    applyRequesting();
}

// Any delivery ends a request, even one that repeats the current status, but only a change
// animates. The first delivery from the item matches the status read in the constructor, so it
// animates nothing.
void PXPermissionRow::statusReceived(Status status)
{
    const bool changed = status != m_status;
    m_status = status;
    m_requesting = false;
    applyRequesting();
    if (changed)
        applyStatus(true);
}

void PXPermissionRow::applyRequesting()
{
    // Busy and disabled together, so a second click cannot start a second request.
    m_button->setBusy(m_requesting);
    m_button->setEnabled(!m_requesting);
    // The same test as cardTapped's guard: the cursor shows a hand only where a tap would do
    // something.
    const bool tappable = !m_requesting && presentation(m_item->kind(), m_status).action.has_value();
    if (tappable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void PXPermissionRow::applyStatus(bool animated)
{
    const Presentation next = presentation(m_item->kind(), m_status);
    PXAnimationClock &clock = PXAnimationClock::instance();
    // A change in mid-flight starts from what is on screen now.
    if (m_animating) {
        // Rebases the start on what is on screen. The tints take their current blend. From halfway
        // on, the pill text of the old target dominates, so it becomes the new start; at t = 0.6
        // the next fade runs from that text rather than from the older one.
        const qreal t = std::clamp(m_transition.value(clock.now()), 0.0, 1.0);
        m_from.statusTint = mix(m_from.statusTint, m_to.statusTint, t);
        m_from.cardTint = m_card->tint();
        if (t >= 0.5) {
            m_from.pillText = m_to.pillText;
            m_from.pillSymbol = m_to.pillSymbol;
        }
    } else {
        m_from = m_to;
    }
    m_to = next;

    // With no action, the button keeps its last title and colours while it collapses out of view.
    if (next.action) {
        m_button->setText(next.action->title);
        m_button->setSymbol(next.action->symbol);
        m_button->setButtonStyle(PXPrimaryButtonStyle{next.action->colors});
    }
    m_reveal->setRevealed(next.action.has_value(), animated && isVisible());
    setAccessibleDescription(next.pillText);

    // The no-motion path: it leaves the clock, puts the spring at 1 and paints the end state at
    // once.
    if (!animated || !isVisible()) {
        m_animating = false;
        disconnect(m_tick);
        clock.unsubscribe(this);
        m_transition.jumpTo(1);
        m_from = m_to;
        paintTransition(1);
        return;
    }
    // Each change restarts the spring at 0, even in mid-flight, which holds because m_from was
    // just rebased onto what is on screen.
    m_transition.jumpTo(0);
    m_transition.setTarget(1, clock.now());
    // Joins the clock only once; a change during a running transition keeps the existing tick
    // connection.
    if (!m_animating) {
        m_animating = true;
        clock.subscribe(this);
        m_tick = connect(&clock, &PXAnimationClock::ticked, this, &PXPermissionRow::tick);
    }
    // Painting at 0 right away shows the rebased start before the first tick.
    paintTransition(0);
}

void PXPermissionRow::tick(double now)
{
    // Stops on a settled spring or a hidden row and lands exactly on the target.
    if (m_transition.isSettled(now) || !isVisible()) {
        m_animating = false;
        disconnect(m_tick);
        PXAnimationClock::instance().unsubscribe(this);
        m_from = m_to;
        paintTransition(1);
        return;
    }
    // The clamp matters for the pill, whose width interpolation would otherwise leave the range
    // between the two widths.
    paintTransition(std::clamp(m_transition.value(now), 0.0, 1.0));
}

void PXPermissionRow::paintTransition(qreal progress)
{
    m_badge->setSymbol(m_to.symbol);
    m_badge->setTint(mix(m_from.statusTint, m_to.statusTint, progress));
    static_cast<FadingPill *>(m_pill)->set(m_from, m_to, progress);

    // No tint is the same colour, clear.
    const QColor green = m_to.cardTint.value_or(m_from.cardTint.value_or(PXTheme::green));
    // An end without a tint becomes the clear version of the other end's colour, so the card only
    // changes in alpha. For instance, authorized to denied fades from green to clear green. Green
    // is the fallback when neither end has a tint.
    const QColor from = m_from.cardTint.value_or(PXTheme::clearOf(green));
    const QColor to = m_to.cardTint.value_or(PXTheme::clearOf(green));
    const QColor tint = mix(from, to, progress);
    // A fully transparent blend leaves the card with no tint at all, as it is when no tint is set.
    if (tint.alpha() == 0)
        m_card->setTint(std::nullopt);
    else
        m_card->setTint(tint);
}

void PXPermissionRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Whatever changed while hidden is simply there.
    if (m_animating) {
        m_animating = false;
        disconnect(m_tick);
        PXAnimationClock::instance().unsubscribe(this);
        m_from = m_to;
        paintTransition(1);
    }
}

void PXPermissionRow::mousePressEvent(QMouseEvent *event)
{
    // Accepting the left press makes the release come to this row; other buttons go on to the
    // parent.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void PXPermissionRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the row counts as a tap, so pressing and then dragging out does
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        cardTapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
