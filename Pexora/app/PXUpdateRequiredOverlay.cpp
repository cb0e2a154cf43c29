/*
 * Builds the notice shown when the running version is no longer supported: an orange background
 * column holding an emblem, a title, a message and two buttons. The primary button emits
 * checkForUpdatesRequested and the plain-text download button emits downloadRequested. The
 * download button is hidden when downloadTitle finds no host in PXLinks::latestDownloadURL.
 */
#include "Pexora/app/PXUpdateRequiredOverlay.h"

#include "Pexora/app/PXLinks.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXRadarEmblem.h"
#include "Pexora/ui/PXRadarView.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int plainButtonMinHeight = 44;

// A button that is only its text, in the accent colour; it dims while pressed.
class PlainTextButton final : public QAbstractButton
{
public:
    PlainTextButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(PXTextStyles::font(PXTextStyle::subheadline, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // A fixed size policy keeps the button at its size hint, so it never stretches across the
        // column.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // 16 px pads the text width, and the height never drops below 44 px. Example: text 120.3
        // px wide and 17.6 px high gives 137 by 44.
        return QSizeF(std::ceil(fm.horizontalAdvance(text())) + 16,
                      std::max<qreal>(plainButtonMinHeight, std::ceil(fm.height())))
            .toSize();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(PXTheme::withOpacity(PXTheme::accent, isDown() ? 0.55 : 1.0));
        p.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(PXTheme::withOpacity(PXTheme::accent, 0.6), 1));
            // The ring is inset 8.5 px at top and bottom, so at the 44 px minimum height it spans
            // 27 px around the text; the half-pixel offsets put the 1 px line on pixel centres.
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 8.5, -1.5, -8.5), 6, 6);
        }
    }
};

} // namespace

QString PXUpdateRequiredOverlay::title()
{
    return tr("Update Required");
}

QString PXUpdateRequiredOverlay::message()
{
    return tr("This version of Pexora is no longer supported. Please update to continue.");
}

QString PXUpdateRequiredOverlay::downloadTitle(const QUrl &download)
{
    if (download.isEmpty() || download.host().isEmpty())
        return {};
    QString site = download.host();
    if (site.startsWith(QLatin1String("www.")))
        site.remove(0, 4);
    return tr("Download from %1").arg(site);
}

PXUpdateRequiredOverlay::PXUpdateRequiredOverlay(QWidget *parent) : QWidget(parent)
{
    // The background covers every pixel: the screen below never needs to be drawn through it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The column is columnWidth plus 48, which the stack's 24 px left and right margins take back.
    QWidget *column = PXBackground::centredColumn(this, PXTheme::orange, columnWidth + 48);

    auto *emblemBlock = new QWidget(column);
    emblemBlock->setFixedSize(emblemBlockWidth, emblemBlockWidth);
    auto *emblemStack = new QGridLayout(emblemBlock);
    emblemStack->setContentsMargins(0, 0, 0, 0);
    // Both views share grid cell (0, 0), so the emblem is drawn centred on top of the radar.
    emblemStack->addWidget(new PXRadarView(PXRadarView::Mode::complete, PXTheme::orange, 0, 0, 0, emblemBlock), 0, 0);
    emblemStack->addWidget(new PXRadarEmblem(QStringLiteral("arrow.triangle.2.circlepath"), PXTheme::orange,
                                             emblemSize, emblemBlock),
                           0, 0, Qt::AlignCenter);

    auto *texts = new QWidget(column);
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 32, 0, 0);
    textColumn->setSpacing(12);
    auto *titleLabel = new PXLabel(title(), PXTextStyle::largeTitle, Qt::white, texts);
    titleLabel->setWeight(QFont::Bold);
    titleLabel->setAlignment(Qt::AlignHCenter);
    textColumn->addWidget(titleLabel);
    auto *messageLabel = new PXLabel(message(), PXTextStyle::callout, PXTheme::textSecondary, texts);
    messageLabel->setAlignment(Qt::AlignHCenter);
    messageLabel->setWordWrap(true);
    textColumn->addWidget(messageLabel);
    // A Minimum vertical policy lets the texts grow to fit the wrapped message but never shrink
    // below it.
    texts->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    m_updateButton = new PXButton(tr("Check for Updates"), QStringLiteral("arrow.down.circle.fill"),
                                  PXPrimaryButtonStyle{{PXTheme::sky, PXTheme::blue}}, column);
    connect(m_updateButton, &PXButton::clicked, this, &PXUpdateRequiredOverlay::checkForUpdatesRequested);
    m_downloadButton = new PlainTextButton(downloadTitle(PXLinks::latestDownloadURL()), column);
    connect(m_downloadButton, &QAbstractButton::clicked, this, &PXUpdateRequiredOverlay::downloadRequested);
    // Visibility follows the text that downloadTitle produced, which is empty for a URL without a
    // host.
    m_downloadButton->setVisible(!m_downloadButton->text().isEmpty());

    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 0, 24, 24);
    stack->setSpacing(0);
    // The two expanding spacers split the free height, centring emblem and texts above the buttons
    // at the bottom.
    stack->addSpacerItem(new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stack->addWidget(emblemBlock, 0, Qt::AlignHCenter);
    stack->addWidget(texts);
    stack->addSpacerItem(new QSpacerItem(0, 24, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(m_updateButton);
    buttons->addWidget(m_downloadButton, 0, Qt::AlignHCenter);
    stack->addLayout(buttons);
}
