/*
 * Builds the widget for one open port: a fixed-size badge with the port number, then a column with
 * the service title and, when the description has a second part, a detail line. Every text and
 * colour comes from the static helpers. The constructor and its accessible name therefore derive
 * from the same OpenPort fields, and those helpers can be checked without building a widget.
 */
#include "Pexora/detail/OpenPortRow.h"

#include "Pexora/detail/PXFittedText.h"
#include "Pexora/ui/PXShapes.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal badgeMinWidth = 58;
constexpr qreal badgePaddingV = 6;
constexpr qreal badgePaddingH = 8;
constexpr qreal badgeRadius = 9;

// The split point between title and detail is a full stop followed by a space. "HTTP. Web server"
// gives the title "HTTP" and the detail "Web server", while the dot inside "v1.2" does not split.
const QLatin1String sentenceBreak(". ");

// The port number on a tinted rounded rectangle.
class PortBadge : public QWidget
{
public:
    PortBadge(const QString &text, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_color(color)
    {
        setFont(PXTextStyles::font(PXTextStyle::subheadline, QFont::Bold, PXFontDesign::monospaced));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("portBadge"));
        setAccessibleName(text);
    }

    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // At least 58 wide, so short numbers share one badge width; a longer number takes its
        // advance plus 8 on each side.
        const qreal w = std::max(badgeMinWidth, fm.horizontalAdvance(m_text) + 2 * badgePaddingH);
        return QSize(int(std::ceil(w)), int(std::ceil(fm.height() + 2 * badgePaddingV)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // A 14% tint fills the shape. A 30% stroke follows its edge, inset by one pixel with the
        // radius cut by half a pixel. The number is drawn in the full colour.
        p.fillPath(PXShapes::continuousRoundedRect(r, badgeRadius), PXTheme::withOpacity(m_color, 0.14));
        p.setPen(QPen(PXTheme::withOpacity(m_color, 0.3), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(PXShapes::continuousRoundedRect(PXShapes::strokeInset(r, 1), badgeRadius - 0.5));
        p.setPen(m_color);
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_color;
};

} // namespace

QColor OpenPortRow::portColor(int port)
{
    return port == 554 || port == 8554 || port == 10554 ? PXTheme::orange : PXTheme::accent;
}

QString OpenPortRow::portText(int port)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(port);
}

QString OpenPortRow::title(const OpenPort &port)
{
    // Both no entry and an entry with an empty description give the placeholder.
    if (!port.name || port.name->desc.isEmpty())
        return QStringLiteral("Unknown service");
    const QString &desc = port.name->desc;
    const qsizetype stop = desc.indexOf(sentenceBreak);
    return stop < 0 ? desc : desc.left(stop);
}

std::optional<QString> OpenPortRow::detail(const OpenPort &port)
{
    if (!port.name)
        return std::nullopt;
    const QString &desc = port.name->desc;
    const qsizetype stop = desc.indexOf(sentenceBreak);
    if (stop < 0)
        return std::nullopt;
    // Skips the two characters of the break; a description ending in ". " gives an empty detail
    // rather than none.
    return desc.mid(stop + sentenceBreak.size());
}

QColor OpenPortRow::titleColor(const OpenPort &port)
{
    return port.name ? PXTheme::white : PXTheme::textSecondary;
}

QString OpenPortRow::accessibleLabel(const OpenPort &port)
{
    // Uses the whole description, unsplit, and the port without locale formatting: "Port 80, HTTP.
    // Web server".
    return QStringLiteral("Port ") + QString::number(port.port) + QStringLiteral(", ")
        + (port.name ? port.name->desc : QStringLiteral("unknown service"));
}

OpenPortRow::OpenPortRow(const OpenPort &port, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("openPortRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(14);
    // Top-aligned, so the badge stays level with the title when the detail wraps onto more lines.
    row->addWidget(new PortBadge(portText(port.port), portColor(port.port), this), 0, Qt::AlignTop);

    auto *names = new QVBoxLayout;
    names->setContentsMargins(0, 5, 0, 0);
    names->setSpacing(3);
    auto *titleText =
        new PXFittedText(title(port), PXTextStyles::font(PXTextStyle::subheadline, QFont::DemiBold), titleColor(port), this);
    titleText->setObjectName(QStringLiteral("portTitle"));
    names->addWidget(titleText);
    if (const auto more = detail(port)) {
        auto *detailText = new PXFittedText(*more, PXTextStyles::font(PXTextStyle::footnote), PXTheme::textSecondary, this);
        detailText->setObjectName(QStringLiteral("portDetail"));
        names->addWidget(detailText);
    }
    // Stretch 1 gives the names all the width the badge leaves.
    row->addLayout(names, 1);
    setAccessibleName(accessibleLabel(port));
}
