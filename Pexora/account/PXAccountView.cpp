/*
 * Builds the account screen as a stack of pages. The first page holds notices, the Apple Account
 * card, a sign-out button and an About card. The second page lists other apps and is created on
 * demand. The constructor builds every widget once and connects each model and sign-in view-model
 * change to refresh(). refresh() recomputes visibility, texts and colours from current state
 * rather than applying changes one by one. Showing the screen starts a check-in that may verify
 * the Apple credential, and a counter discards the callback of any check-in a later show or hide
 * has superseded.
 */
#include "Pexora/account/PXAccountView.h"

#include "Pexora/account/PXAccount.h"
#include "Pexora/account/PXAccountUiLog.h"
#include "Pexora/account/SignInWithAppleView.h"
#include "Pexora/account/SignInWithAppleViewModel.h"
#include "Pexora/detail/PXSpinner.h"
#include "Pexora/ui/DesktopOpener.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXDivider.h"
#include "Pexora/ui/PXIconBadge.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXPlainButton.h"
#include "Pexora/ui/PXSectionHeader.h"
#include "Pexora/ui/PXSymbol.h"
#include "Pexora/ui/PXTheme.h"
#include "Pexora/ui/PXTransition.h"
#include "QuorixAccount/AccountModel.h"
#include "QuorixCore/AppPlatform.h"
#include "QuorixCore/BundleInformation.h"
#include "QuorixCore/DictionaryBundleInformation.h"
#include "QuorixUI/AccountPaneText.h"
#include "QuorixUI/NoticeSection.h"
#include "QuorixUI/OurAppsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {

constexpr int contentSpacing = 24;
constexpr int contentSide = 20;
constexpr int contentTop = 8;
constexpr int contentBottom = 32;
constexpr int sectionSpacing = 10;
constexpr qreal cardRadius = 20;
constexpr int cardPadding = 16;
constexpr int rowSpacing = 14;
constexpr int presentSpacing = 14;
constexpr int absentSpacing = 16;
constexpr int lineSpacing = 3;
constexpr qreal avatarSide = 48;
constexpr qreal keychainBadgeSide = 32;
constexpr qreal signInHeight = 50;
constexpr int rowPadding = 14;
constexpr int valueGap = 12;
constexpr int barHeight = 52;
// The incoming card starts at 98% of its size and springs to full with a 0.3 response and a
// damping of 1.0.
constexpr qreal cardScale = 0.98;
constexpr double springResponse = 0.3;
constexpr double springDamping = 1.0;

const QString signedInText = QStringLiteral("Signed in with Apple");
const QString verificationText = QStringLiteral("Verification needed");
const QString offlineText = QStringLiteral("Connect to the internet to sign in.");

// A thin vertical bar on a transparent track with a translucent white handle. The add-line and
// sub-line rules remove the arrow buttons by giving them zero height.
QString scrollBarStyle()
{
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0px; }"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 36px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
        .arg(PXTheme::withOpacity(PXTheme::white, 0.16).name(QColor::HexArgb));
}

// A one-line text cut in the middle when it does not fit; its full text is what gets copied.
class MiddleElidedLabel final : public PXLabel
{
public:
    MiddleElidedLabel(PXTextStyle style, const QColor &color, QWidget *parent) : PXLabel(QString(), style, color, parent)
    {
        // The ignored horizontal policy lets layouts make the label narrower than its text, which
        // is what triggers the middle elision.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setFullText(const QString &text)
    {
        m_full = text;
        // Escaped so the full text shows literally even if the tooltip would render rich text.
        setToolTip(text.toHtmlEscaped());
        elide();
    }
    QString fullText() const { return m_full; }
    QSize sizeHint() const override
    {
        // Prefers the full text's width, rounded up plus 2 pixels, so fractional advances do not
        // clip when there is room.
        return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_full))) + 2, PXLabel::sizeHint().height()};
    }
    // It can shrink to 24 pixels wide; elide() then shows what fits.
    QSize minimumSizeHint() const override { return {24, PXLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        PXLabel::resizeEvent(event);
        elide();
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Only a selectable label gets the custom menu, and its Copy takes the full text, not the
        // elided one shown.
        if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) {
            PXLabel::contextMenuEvent(event);
            return;
        }
        QMenu menu(this);
        // Captured by value so the action copies the text as it was when the menu opened.
        const QString full = m_full;
        menu.addAction(tr("Copy"), this, [full] { QApplication::clipboard()->setText(full); });
        menu.exec(event->globalPos());
    }

private:
    void elide()
    {
        // elidedText keeps the start and end and puts an ellipsis in the middle; e.g. a long
        // device ID keeps its first and last characters around the cut.
        const QString shown = QFontMetricsF(font()).elidedText(m_full, Qt::ElideMiddle, std::max(0, width()));
        // Before the first layout the width is 0, so the full text is set rather than an empty
        // elision.
        setText(width() > 0 ? shown : m_full);
    }
    QString m_full;
};

// The account's avatar: the brand gradient on a circle, with the initials or a person.
class Avatar final : public QWidget
{
public:
    explicit Avatar(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(int(avatarSide), int(avatarSide));
        // The avatar itself has no name; refresh() names its parent row with the account title
        // instead.
        setAccessibleName(QString());
    }
    void setInitials(const std::optional<QString> &initials)
    {
        // Equal initials skip the repaint.
        if (initials == m_initials)
            return;
        m_initials = initials;
        update();
    }
    std::optional<QString> initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(PXTheme::brandGradient(r));
        p.drawEllipse(r);
        // No initials, e.g. with no name, draws a person symbol at title3 size instead.
        if (!m_initials) {
            PXSymbol::draw(p, r, QStringLiteral("person.fill"), PXTheme::white,
                           PXTextStyles::spec(PXTextStyle::title3).pixelSize);
            return;
        }
        p.setFont(PXTextStyles::font(PXTextStyle::headline, QFont::Bold));
        p.setPen(PXTheme::white);
        p.drawText(r, Qt::AlignCenter, *m_initials);
    }

private:
    std::optional<QString> m_initials;
};

// A symbol and a text side by side in one colour: the status label and the rows' labels.
class SymbolText final : public QWidget
{
public:
    SymbolText(const QString &symbol, const QString &text, const QFont &font, const QColor &color, QWidget *parent)
        : QWidget(parent), m_font(font)
    {
        set(symbol, text, color);
        // A fixed vertical policy keeps the height at the hint.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void set(const QString &symbol, const QString &text, const QColor &color)
    {
        m_symbol = symbol;
        m_text = text;
        m_color = color;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(m_font);
        const qreal mark = PXSymbol::glyphExtent(m_font.pixelSize());
        // Width is the glyph extent, the 6-point gap and the text advance, rounded up plus 1.
        // Height is the taller of the line and the glyph.
        return {int(std::ceil(mark + spacing + metrics.horizontalAdvance(m_text))) + 1,
                int(std::ceil(std::max(metrics.height(), mark)))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(m_font);
        const qreal mark = PXSymbol::glyphExtent(m_font.pixelSize());
        const qreal mid = height() / 2.0;
        PXSymbol::draw(p, QRectF(0, mid - mark / 2, mark, mark), m_symbol, m_color, m_font.pixelSize());
        p.setFont(m_font);
        p.setPen(m_color);
        // Glyph and text share the widget's midline; the baseline sits half of ascent minus
        // descent below it, which centres the text's ink.
        p.drawText(QPointF(mark + spacing, mid + (metrics.ascent() - metrics.descent()) / 2), m_text);
    }

private:
    static constexpr qreal spacing = 6;
    QFont m_font;
    QString m_symbol;
    QString m_text;
    QColor m_color;
};

// The way back from a pushed screen: a leading chevron and the title of the screen below.
class BackButton final : public QAbstractButton
{
public:
    BackButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setObjectName(QStringLiteral("back"));
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // Tab focus only, so a click does not take keyboard focus.
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override
    {
        const QFont font = PXTextStyles::font(PXTextStyle::body);
        return {int(std::ceil(chevron + QFontMetricsF(font).horizontalAdvance(text()))) + 8, 30};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // While pressed, the whole button draws at the plain button's pressed opacity.
        p.setOpacity(isDown() ? PXPlainButton::pressedOpacity : 1);
        const QFont font = PXTextStyles::font(PXTextStyle::body);
        QFont glyphs = PXSymbol::font(font.pixelSize());
        glyphs.setPixelSize(int(chevron));
        p.setFont(glyphs);
        p.setPen(PXTheme::accent);
        // Material's chevron_left; the symbol table names only the forward one.
        p.drawText(QRectF(-4, 0, chevron, height()), Qt::AlignCenter, QString(QChar(0xe5cb)));
        const QFontMetricsF metrics(font);
        p.setFont(font);
        // The text starts 4 pixels inside the chevron's box, matching the box's -4 offset.
        p.drawText(QPointF(chevron - 4, height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2), text());
    }

private:
    static constexpr qreal chevron = 26;
};

// A section: its header over its content, 10 points apart.
QWidget *section(const QString &title, QWidget *card, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    column->addWidget(new PXSectionHeader(title, std::nullopt, nullptr, box));
    // Reparenting the card into the box ties its lifetime to the section, so callers may build it
    // without a parent.
    card->setParent(box);
    column->addWidget(card);
    return box;
}

// The screen's bar: its title centred, and on a pushed screen a way back.
QWidget *navigationBar(const QString &title, const std::function<void()> &back, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 0);
    auto *name = new PXLabel(title, PXTextStyle::headline, PXTheme::white, bar);
    name->setAlignment(Qt::AlignCenter);
    auto *left = new QWidget(bar);
    auto *right = new QWidget(bar);
    auto *leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    if (back) {
        auto *button = new BackButton(PXAccountView::tr("Account"), left);
        // The bar is the connection's context, so the connection ends with the bar.
        QObject::connect(button, &BackButton::clicked, bar, back);
        leftRow->addWidget(button);
    }
    leftRow->addStretch(1);
    // Both side slots get the back button's width as their minimum and equal stretch, so the title
    // stays centred with or without a back button.
    right->setMinimumWidth(left->sizeHint().width());
    left->setMinimumWidth(left->sizeHint().width());
    row->addWidget(left, 1);
    row->addWidget(name, 0);
    row->addWidget(right, 1);
    return bar;
}

// A value row of the About card: the label, a gap, the value in monospaced type cut in the middle.
MiddleElidedLabel *valueRow(const QString &label, QVBoxLayout *rows, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, rowPadding, 0, rowPadding);
    line->setSpacing(valueGap);
    auto *name = new PXLabel(label, PXTextStyle::subheadline, PXTheme::white, row);
    line->addWidget(name);
    line->addStretch(1);
    auto *value = new MiddleElidedLabel(PXTextStyle::subheadline, PXTheme::textSecondary, row);
    value->setDesign(PXFontDesign::monospaced);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A stretch of 100 against the spacer's 1 hands most spare width to the value, so elision
    // starts only once the label and gap are laid out.
    line->addWidget(value, 100);
    row->setAccessibleName(label);
    rows->addWidget(row);
    return value;
}

// A button row of the About card: a symbol and label, and a trailing hint symbol.
PXButton *buttonRow(const QString &symbol, const QString &label, const QString &trailing, QVBoxLayout *rows,
                    QWidget *parent)
{
    auto *button = new PXButton(PXCardButtonStyle{}, parent);
    button->setCornerRadius(10);
    button->setAccessibleName(label);
    auto *content = new QWidget(button);
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, rowPadding, 0, rowPadding);
    line->addWidget(new SymbolText(symbol, label, PXTextStyles::font(PXTextStyle::subheadline), PXTheme::white, content));
    line->addStretch(1);
    auto *hint = new PXLabel(PXSymbol::glyph(trailing), PXTextStyle::footnote, PXTheme::textTertiary, content);
    // The hint text is a symbol glyph, so it needs the symbol font at footnote size to draw.
    hint->setFont(PXSymbol::font(PXTextStyles::spec(PXTextStyle::footnote).pixelSize));
    line->addWidget(hint);
    button->setContent(content);
    button->setCursor(Qt::PointingHandCursor);
    rows->addWidget(button);
    return button;
}

// A card of the Apple Account section: a column whose first item is the identity row, a leading
// picture beside a column of lines.
struct IdentityCard {
    QWidget *card;
    QVBoxLayout *stack;
    QWidget *identity;
    QVBoxLayout *lines;
};

IdentityCard identityCard(QWidget *parent, int spacing, QWidget *picture)
{
    auto *card = new QWidget(parent);
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    auto *identity = new QWidget(card);
    auto *row = new QHBoxLayout(identity);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rowSpacing);
    // Adding the picture to this layout reparents it into the identity row, which is why callers
    // may create it without a parent.
    row->addWidget(picture, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(lineSpacing);
    row->addLayout(lines, 1);
    stack->addWidget(identity);
    return {card, stack, identity, lines};
}

PXLabel *statusLineLabel(QWidget *parent)
{
    // Red by default; refreshStatusLines recolours it for the offline and unconfigured texts.
    auto *label = new PXLabel(QString(), PXTextStyle::footnote, PXTheme::red, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

PXAccountView::PXAccountView(QWidget *parent) : PXAccountView(Options{}, parent) {}

PXAccountView::PXAccountView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_account(m_options.account ? m_options.account : &PXAccount::shared())
    , m_bundle(m_options.bundle ? m_options.bundle : BundleInformation::main())
{
    // A program that installed no bundle information shows question marks and no identifier.
    if (!m_bundle)
        m_bundle = std::make_shared<DictionaryBundleInformation>();
    setMinimumSize(minimumWidth, minimumHeight);
    // Built before the page because the absent card's sign-in button and the Verify action both
    // use it.
    m_signIn = new SignInWithAppleViewModel(m_account, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    m_accountPage = buildAccountPage();
    m_stack->addWidget(m_accountPage);

    AccountModel &account = model();
    // Every change that can alter the screen goes to refresh(), which redraws the whole state.
    connect(&account, &AccountModel::accountChanged, this, &PXAccountView::refresh);
    connect(&account, &AccountModel::activityChanged, this, &PXAccountView::refresh);
    connect(&account, &AccountModel::isOnlineChanged, this, &PXAccountView::refresh);
    connect(&account, &AccountModel::statusChanged, this, &PXAccountView::refresh);
    connect(&account, &AccountModel::keychainStateChanged, this, &PXAccountView::refresh);
    connect(m_signIn, &SignInWithAppleViewModel::errorMessageChanged, this, &PXAccountView::refresh);
    connect(m_signIn, &SignInWithAppleViewModel::signingInChanged, this, &PXAccountView::refresh);
    // This first refresh runs while the widget is not yet visible, so the first card switch
    // happens without a transition.
    refresh();
}

PXAccountView::~PXAccountView() = default;

AccountModel &PXAccountView::model() const
{
    return m_account->model();
}

QSize PXAccountView::sizeHint() const
{
    return {idealWidth, idealHeight};
}

// Takes the first grapheme of each of the first two space-separated words and upper-cases them.
// "jo ann lee" gives "JA", a single word gives one letter, and a missing or all-space name gives
// none.
std::optional<QString> PXAccountView::initials(const std::optional<QString> &name)
{
    QString letters;
    const QStringList words = name.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words.mid(0, 2)) {
        // The first character as a reader sees it: a letter with its accents, or a pair of surrogates.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = graphemes.toNextBoundary();
        // A boundary at 0 or below means none was found; one code unit is taken then.
        letters += word.left(end > 0 ? end : 1);
    }
    if (letters.isEmpty())
        return std::nullopt;
    return letters.toUpper();
}

QString PXAccountView::versionText(const BundleInformation &bundle)
{
    const auto text = [&bundle](const char *key) {
        const QVariant value = bundle.infoValue(QString::fromLatin1(key));
        // A missing or non-string value shows as "?", so version 1.2 with build 34 reads "1.2
        // (34)" and an empty bundle reads "? (?)".
        return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("?");
    };
    return text("CFBundleShortVersionString") + QStringLiteral(" (") + text("CFBundleVersion") + QLatin1Char(')');
}

QString PXAccountView::keychainText(AccountModel::KeychainState state)
{
    switch (state) {
    case AccountModel::KeychainState::usable:
        break;
    case AccountModel::KeychainState::missing:
        return tr("No keyring service (GNOME Keyring or KWallet) is running, so Pexora cannot keep the sign-in on "
                  "this computer. A sign-in lasts until Pexora quits.");
    case AccountModel::KeychainState::notAnswering:
        return tr("The keyring did not answer, so Pexora cannot keep the sign-in this time. A sign-in lasts until "
                  "Pexora quits.");
    case AccountModel::KeychainState::locked:
        return tr("The keyring stayed locked or could not be created, so Pexora cannot keep the sign-in this time. "
                  "A sign-in lasts until Pexora quits.");
    }
    // An empty text, as for a usable keychain, hides the keychain row in refresh().
    return QString();
}

QString PXAccountView::accountTitle(const std::optional<QString> &name, const std::optional<QString> &email)
{
    // The name comes first, then the e-mail, then a generic title.
    return name.value_or(email.value_or(QStringLiteral("Apple Account")));
}

std::optional<QString> PXAccountView::secondLine(const std::optional<QString> &name,
                                                 const std::optional<QString> &email)
{
    // The e-mail is a second line only when a name took the title; with only an e-mail it would
    // repeat the title.
    return name && email ? email : std::nullopt;
}

PXAccountView::AccountState PXAccountView::accountState() const
{
    // Signed in wins over needing sign-in again; the present card covers both of these states.
    if (model().isSignedIn())
        return AccountState::signedIn;
    if (model().needsSignInAgain())
        return AccountState::verificationNeeded;
    return AccountState::notSignedIn;
}

PXLabel *PXAccountView::statusLine() const
{
    // Picks the status label of whichever card the current state shows.
    return accountState() == AccountState::notSignedIn ? m_absentStatusLine : m_presentStatusLine;
}

QWidget *PXAccountView::buildAccountPage()
{
    auto *page = new PXBackground(PXTheme::accent, this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(navigationBar(tr("Account"), {}, page));

    m_scroll = new QScrollArea(page);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->verticalScrollBar()->setStyleSheet(scrollBarStyle());
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // Parentless until setWidget reparents it into the scroll area's viewport.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *centring = new QHBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    auto *stack = new QWidget(content);
    stack->setMaximumWidth(maximumContentWidth);
    centring->addStretch(1);
    // The stack's weight of 1000 against 1 per side gives it the width up to maximumContentWidth;
    // beyond that the stretches centre it.
    centring->addWidget(stack, 1000);
    centring->addStretch(1);

    auto *items = new QVBoxLayout(stack);
    items->setContentsMargins(contentSide, contentTop, contentSide, contentBottom);
    items->setSpacing(contentSpacing);

    // Notices that are no sign-in error of this screen's own: a storage failure, a failed read.
    m_noticeArea = new QWidget(stack);
    auto *noticeBox = new QVBoxLayout(m_noticeArea);
    noticeBox->setContentsMargins(0, 0, 0, 0);
    m_notice = new NoticeSection(model(), m_noticeArea);
    noticeBox->addWidget(m_notice);
    items->addWidget(m_noticeArea);

    items->addWidget(buildAccountSection(stack));

    m_signOut = new PXButton(tr("Sign Out"), QStringLiteral("rectangle.portrait.and.arrow.right"),
                             PXSecondaryButtonStyle{PXTheme::red}, stack);
    connect(m_signOut, &PXButton::clicked, this, &PXAccountView::confirmSignOut);
    items->addWidget(m_signOut);

    items->addWidget(buildAboutSection(stack));
    items->addStretch(1);
    // With a resizable widget, the content follows the viewport's width; the horizontal bar is
    // off, so only vertical scrolling remains.
    m_scroll->setWidget(content);
    // The scroll area fills what it is given; the page's background shows through.
    content->setAutoFillBackground(false);
    return page;
}

QWidget *PXAccountView::buildAccountSection(QWidget *parent)
{
    // Parentless until section() reparents it into its box.
    auto *card = new PXCardBackground(cardRadius, std::nullopt);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    box->setSpacing(0);
    m_presentCard = buildPresentCard(card);
    m_absentCard = buildAbsentCard(card);
    // Both cards sit in one layout; refresh() hides one and shows the other.
    box->addWidget(m_presentCard);
    box->addWidget(m_absentCard);

    // Without a keychain to keep it a sign-in cannot outlive the run; the card says why plainly, in
    // place of a notice about an account that was never saved.
    m_keychainRow = new QWidget(card);
    auto *lines = new QVBoxLayout(m_keychainRow);
    // The top margin and spacing match the absent card's, so the divider sits the same distance
    // below either card.
    lines->setContentsMargins(0, absentSpacing, 0, 0);
    lines->setSpacing(absentSpacing);
    lines->addWidget(new PXDivider(m_keychainRow));
    auto *row = new QHBoxLayout;
    row->setSpacing(rowSpacing);
    lines->addLayout(row);
    row->addWidget(new PXIconBadge(QStringLiteral("lock.trianglebadge.exclamationmark.fill"), PXTheme::orange,
                                   keychainBadgeSide, m_keychainRow),
                   0, Qt::AlignTop);
    m_keychainLabel = new PXLabel(QString(), PXTextStyle::footnote, PXTheme::textSecondary, m_keychainRow);
    m_keychainLabel->setWordWrap(true);
    row->addWidget(m_keychainLabel, 1);
    box->addWidget(m_keychainRow);
    return section(tr("Apple Account"), card, parent);
}

QWidget *PXAccountView::buildPresentCard(QWidget *parent)
{
    // No parent yet: identityCard's layout reparents it.
    m_avatar = new Avatar(nullptr);
    const auto [card, stack, identity, lines] = identityCard(parent, presentSpacing, m_avatar);
    m_title = new MiddleElidedLabel(PXTextStyle::headline, PXTheme::white, identity);
    lines->addWidget(m_title);
    m_secondLine = new MiddleElidedLabel(PXTextStyle::footnote, PXTheme::textSecondary, identity);
    lines->addWidget(m_secondLine);
    lines->addSpacing(2);
    m_state = new SymbolText(QString(), QString(), PXTextStyles::font(PXTextStyle::caption, QFont::DemiBold),
                             PXTheme::green, identity);
    lines->addWidget(m_state);

    m_verifyDivider = new PXDivider(card);
    stack->addWidget(m_verifyDivider);
    m_verify = new PXButton(tr("Verify with Apple"), QStringLiteral("apple.logo"),
                            PXSecondaryButtonStyle{PXTheme::accent}, card);
    // Verify runs the same sign-in flow as the absent card's button, through the shared view
    // model.
    connect(m_verify, &PXButton::clicked, this, [this] { m_signIn->signIn(); });
    stack->addWidget(m_verify);
    m_presentStatusLine = statusLineLabel(card);
    stack->addWidget(m_presentStatusLine);
    return card;
}

QWidget *PXAccountView::buildAbsentCard(QWidget *parent)
{
    const auto [card, stack, identity, lines] = identityCard(
        parent, absentSpacing, new PXIconBadge(QStringLiteral("person.fill.questionmark"), PXTheme::slate, avatarSide));
    lines->addWidget(new PXLabel(tr("Not Signed In"), PXTextStyle::headline, PXTheme::white, identity));
    auto *pitch = new PXLabel(tr("Link Pexora to your Apple Account."), PXTextStyle::footnote, PXTheme::textSecondary,
                              identity);
    pitch->setWordWrap(true);
    lines->addWidget(pitch);
    identity->setAccessibleName(tr("Not Signed In"));

    // Shares the view model with Verify, so the errors and progress of either attempt appear in
    // both cards.
    m_signInButton = new PXSignInWithAppleButton(*m_signIn, signInHeight, {}, card);
    stack->addWidget(m_signInButton);
    // Shown only while signing in; refresh() toggles it.
    m_progress = new PXSpinner(PXTheme::accent, PXSpinner::smallSize, card);
    stack->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_absentStatusLine = statusLineLabel(card);
    stack->addWidget(m_absentStatusLine);
    return card;
}

QWidget *PXAccountView::buildAboutSection(QWidget *parent)
{
    auto *card = new PXCardBackground(cardRadius, std::nullopt);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(cardPadding, 0, cardPadding, 0);
    rows->setSpacing(0);

    m_version = valueRow(tr("Version"), rows, card);
    // Set once here; refresh() never changes the version.
    static_cast<MiddleElidedLabel *>(m_version)->setFullText(versionText(*m_bundle));
    rows->addWidget(new PXDivider(card));
    m_deviceID = valueRow(tr("Device ID"), rows, card);
    // Selectable, so its context menu offers Copy of the full ID.
    m_deviceID->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Read once from the model's device description at build time.
    static_cast<MiddleElidedLabel *>(m_deviceID)->setFullText(model().device().id);

    m_supportDivider = new PXDivider(card);
    rows->addWidget(m_supportDivider);
    m_contactSupport = buttonRow(QStringLiteral("envelope"), tr("Contact Support"), QStringLiteral("arrow.up.right"),
                                 rows, card);
    connect(m_contactSupport, &PXButton::clicked, this, [this] {
        // An injected opener replaces the desktop opener for the support address.
        if (m_options.openURL)
            m_options.openURL(m_options.supportMailURL);
        else
            DesktopOpener::open(m_options.supportMailURL, this, {});
    });
    // Without a support address there is nothing to write to.
    const bool support = !m_options.supportMailURL.isEmpty();
    // The divider goes with the row so no stray line is left behind.
    m_supportDivider->setVisible(support);
    m_contactSupport->setVisible(support);

    m_ourAppsDivider = new PXDivider(card);
    rows->addWidget(m_ourAppsDivider);
    m_ourAppsRow = buttonRow(QStringLiteral("square.grid.2x2"), tr("Our Apps"), QStringLiteral("chevron.right"), rows,
                             card);
    // Opens the second page; its back button closes it again.
    connect(m_ourAppsRow, &PXButton::clicked, this, [this] { setShowOurApps(true); });
    return section(tr("About"), card, parent);
}

void PXAccountView::refresh()
{
    const AccountState state = accountState();
    const bool present = state != AccountState::notSignedIn;
    // Cards switch only when presence changes, so repeated refreshes do not restart the
    // transition.
    if (present != m_presentShown) {
        m_presentShown = present;
        QWidget *incoming = present ? m_presentCard : m_absentCard;
        QWidget *outgoing = present ? m_absentCard : m_presentCard;
        outgoing->setVisible(false);
        // The card that takes over comes in on the screen's spring; hidden screens just switch.
        if (isVisible())
            PXTransition::setShown(incoming, true, PXTransition::fadeScale(cardScale, springResponse, springDamping));
        else
            incoming->setVisible(true);
    }
    m_signOut->setVisible(present);
    const QString keychain = keychainText(model().keychainState());
    m_keychainLabel->setText(keychain);
    m_keychainRow->setAccessibleName(keychain);
    m_keychainRow->setVisible(!keychain.isEmpty());
    // A sign-out confirmation left open after the account is gone is dismissed; reject() does not
    // send a button click, so no sign-out follows.
    if (!present && m_confirmation)
        m_confirmation->reject();

    const std::optional<QString> name = m_account->accountName();
    const std::optional<QString> email = m_account->accountEmail();
    // These casts hold because the build methods created these members as these types.
    static_cast<Avatar *>(m_avatar)->setInitials(initials(name));
    static_cast<MiddleElidedLabel *>(m_title)->setFullText(accountTitle(name, email));
    const std::optional<QString> second = secondLine(name, email);
    static_cast<MiddleElidedLabel *>(m_secondLine)->setFullText(second.value_or(QString()));
    m_secondLine->setVisible(second.has_value());
    const bool signedIn = state == AccountState::signedIn;
    static_cast<SymbolText *>(m_state)->set(
        signedIn ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle.fill"),
        signedIn ? signedInText : verificationText, signedIn ? PXTheme::green : PXTheme::orange);
    // The avatar's row carries the title as its accessible name, since the avatar has none.
    m_avatar->parentWidget()->setAccessibleName(accountTitle(name, email));

    const AccountModel &account = model();
    const bool verifying = state == AccountState::verificationNeeded;
    // During sign-in, Verify shows busy and the absent card shows the spinner. Verify is disabled
    // offline, while the model is busy, or without an account configuration.
    const bool signingIn = account.activity() == AccountModel::Activity::signingIn;
    m_verifyDivider->setVisible(verifying);
    m_verify->setVisible(verifying);
    m_verify->setBusy(signingIn);
    m_verify->setEnabled(account.isOnline() && !account.isBusy() && account.isAccountConfigured());
    m_progress->setVisible(signingIn);

    // Without a service the list of other apps can never be fetched, whatever an old status said.
    const bool ourApps = account.isServiceConfigured() && account.isProductionRelease();
    // The divider goes with the row.
    m_ourAppsDivider->setVisible(ourApps);
    m_ourAppsRow->setVisible(ourApps);
    // A notice that a sign-in under way will take as its error waits for that attempt to end.
    m_noticeArea->setVisible(!m_signIn->isSigningIn());
    // Runs last, after the cards' visibility is settled, because it tests the present line against
    // its card.
    refreshStatusLines();
}

void PXAccountView::refreshStatusLines()
{
    // A build without accounts says so whatever the connection; otherwise offline wins over a
    // stored error.
    const bool configured = model().isAccountConfigured();
    // Cases: unconfigured shows the unavailable text in secondary colour; online with error "X"
    // shows red "X"; online without error hides the line; offline shows the offline text in
    // secondary colour.
    const bool online = model().isOnline();
    const std::optional<QString> &error = m_signIn->errorMessage();
    for (PXLabel *line : {m_presentStatusLine, m_absentStatusLine}) {
        if (!configured) {
            line->setText(AccountPaneText::appleSignInUnavailable());
            line->setColor(PXTheme::textSecondary);
            line->setVisible(true);
            continue;
        }
        line->setText(online ? error.value_or(QString()) : offlineText);
        line->setColor(online ? PXTheme::red : PXTheme::textSecondary);
        line->setVisible(!online || error.has_value());
    }
    // The present card's line then stays visible only if it was shown within its card and the
    // account needs verification, so a signed-in account never shows a status line.
    m_presentStatusLine->setVisible(m_presentStatusLine->isVisibleTo(m_presentCard) &&
                                    accountState() == AccountState::verificationNeeded);
}

void PXAccountView::confirmSignOut()
{
    // An open confirmation blocks a second one.
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::NoIcon, tr("Sign out of Pexora?"), tr("Sign out of Pexora?"),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(tr("You can sign in again at any time."));
    QAbstractButton *signOut = box->addButton(tr("Sign Out"), QMessageBox::DestructiveRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // The box deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only the destructive button signs out; Cancel does nothing.
    connect(box, &QMessageBox::buttonClicked, this, [this, signOut](QAbstractButton *pressed) {
        if (pressed != signOut)
            return;
        qCDebug(lcPXAccountUi) << "Signing out";
        model().signOut();
    });
    m_confirmation = box;
    // open() shows the box window-modal and returns at once, so the choice arrives through
    // buttonClicked.
    box->open();
}

void PXAccountView::setShowOurApps(bool show)
{
    // Showing twice or hiding twice is a no-op, so no second page is built.
    if (show == showsOurApps())
        return;
    if (!show) {
        m_stack->setCurrentWidget(m_accountPage);
        // The page is deleted on each hide and rebuilt on each show; deleting a child also removes
        // it from the stack.
        delete m_ourAppsPage;
        return;
    }
    auto *page = new PXBackground(PXTheme::accent, m_stack);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(navigationBar(tr("Our Apps"), [this] { setShowOurApps(false); }, page));
    const std::optional<QString> bundleID = m_bundle->bundleIdentifier();
    // The list reads the holder's shared promoted-apps model and takes this app's bundle
    // identifier, which may be none.
    m_ourApps = new OurAppsView(&m_account->ourApps(), bundleID, AppPlatform::mac, page);
    m_ourApps->setShowsTitle(false);
    column->addWidget(m_ourApps, 1);
    m_ourAppsPage = page;
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

void PXAccountView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each show starts a fresh check-in.
    runAppearanceTask();
}

void PXAccountView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The appearance task ends with the screen.
    ++m_appearance;
}

void PXAccountView::runAppearanceTask()
{
    // Each run takes a new number; its callback acts only if no later show or hide has moved the
    // counter. The QPointer drops the callback when the view is gone. The check-in's bool result
    // is ignored: verification follows either way.
    const quint64 run = ++m_appearance;
    model().checkIn(std::chrono::seconds(appearanceCheckInSeconds), [self = QPointer<PXAccountView>(this), run](bool) {
        if (self && self->m_appearance == run)
            self->model().verifyAppleCredential();
    });
}
