/*
 * Builds one service's row: an icon badge on the left and a text column holding the name, type
 * tag, full instance name, host and port, and the addresses. Static helpers turn the service's
 * type, name and domain into the symbol and display strings. They serve both the layout and the
 * accessible name.
 */
#include "Pexora/detail/ServiceRow.h"

#include "Pexora/detail/PXFittedText.h"
#include "Pexora/ui/PXDisplayText.h"
#include "Pexora/ui/PXIconBadge.h"
#include "Pexora/ui/PXTag.h"
#include "Pexora/ui/PXTextStyle.h"
#include "Pexora/ui/PXTheme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>
#include <initializer_list>

QString ServiceRow::symbolForType(const QString &type)
{
    struct Rule {
        std::initializer_list<const char *> needles;
        const char *symbol;
    };
    // First match wins: "_airplay" must not be taken for a camera's "_rtsp".
    static const std::array<Rule, 7> rules{{
        {{"rtsp", "onvif", "axis-video", "psia"}, "video.fill"},
        {{"http"}, "globe"},
        {{"hap", "homekit", "matter"}, "house.fill"},
        {{"googlecast", "airplay", "raop"}, "tv.fill"},
        {{"ipp", "printer", "pdl"}, "printer.fill"},
        {{"smb", "afp", "nfs"}, "externaldrive.fill"},
        {{"ssh", "sftp"}, "terminal.fill"},
    }};
    // Matching is by substring on the lowercased type, so "_IPP._tcp." and "_ipps._tcp." both hit
    // "ipp". Rules are tried in array order, and needles in order within a rule. A type matching
    // no rule gets the generic connected-points symbol.
    const QString lower = type.toLower();
    for (const Rule &rule : rules) {
        for (const char *needle : rule.needles) {
            if (lower.contains(QLatin1String(needle)))
                return QString::fromLatin1(rule.symbol);
        }
    }
    return QStringLiteral("point.3.connected.trianglepath.dotted");
}

QString ServiceRow::typeTag(const QString &type)
{
    // Only one trailing dot is removed: "_http._tcp." gives "_http._tcp".
    return type.endsWith(QLatin1Char('.')) ? type.chopped(1) : type;
}

QString ServiceRow::fullName(const QString &name, const QString &type, const QString &domain)
{
    // Only the dot between name and type is added; type and domain are joined as given. "Printer",
    // "_ipp._tcp." and "local." give "Printer._ipp._tcp.local.".
    return name + QLatin1Char('.') + type + domain;
}

QString ServiceRow::hostAndPort(const std::optional<QString> &host, quint16 port)
{
    // A missing host shows an em dash. Port 0 is treated as unknown and left off, so no host with
    // port 80 gives "—:80".
    QString text = host.value_or(QStringLiteral("\u2014"));
    if (port != 0)
        text += QLatin1Char(':') + QString::number(port);
    return text;
}

ServiceRow::ServiceRow(const PXDiscoveryServiceInfoPtr &service, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("serviceRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(12);
    // The badge is top-aligned so it stays beside the name when the text column grows tall.
    row->addWidget(new PXIconBadge(symbolForType(service->type()), PXTheme::accent, 36, this), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(5);
    auto *name = new PXFittedText(service->name(), PXTextStyles::font(PXTextStyle::subheadline, QFont::DemiBold),
                                  PXTheme::white, this);
    name->setObjectName(QStringLiteral("serviceName"));
    column->addWidget(name);
    auto *tag = new PXTag(PXDisplayText::line(typeTag(service->type())), PXTheme::textSecondary, this);
    tag->setObjectName(QStringLiteral("serviceType"));
    column->addWidget(tag, 0, Qt::AlignLeft);

    const QFont mono2 = PXTextStyles::font(PXTextStyle::caption2, std::nullopt, PXFontDesign::monospaced);
    auto *full = new PXFittedText(fullName(service->name(), service->type(), service->domain()), mono2,
                                  PXTheme::textTertiary, this);
    full->setObjectName(QStringLiteral("serviceFullName"));
    // The full name stays on one line and is shortened in the middle, keeping both the start of
    // the instance name and the domain at the end. It can be selected for copying.
    full->setMaximumLines(1);
    full->setElideMode(Qt::ElideMiddle);
    full->setSelectable(true);
    column->addWidget(full);

    // Each resolution field is read under the service's lock on its own.
    const std::optional<QString> host = service->host();
    const quint16 port = service->port();
    const QStringList addrs = service->addrs();
    auto *hostPort = new PXFittedText(hostAndPort(host, port),
                                      PXTextStyles::font(PXTextStyle::footnote, std::nullopt, PXFontDesign::monospaced),
                                      PXTheme::textSecondary, this);
    hostPort->setObjectName(QStringLiteral("serviceHostPort"));
    column->addWidget(hostPort);

    const QFont mono = PXTextStyles::font(PXTextStyle::caption, std::nullopt, PXFontDesign::monospaced);
    // With no resolved addresses, a caption says so instead of showing an empty list. Otherwise
    // each address gets its own line, which may shrink to 75% before it is cut.
    if (addrs.isEmpty()) {
        auto *none = new PXFittedText(QStringLiteral("No IP addresses yet"), PXTextStyles::font(PXTextStyle::caption),
                                      PXTheme::textTertiary, this);
        none->setObjectName(QStringLiteral("serviceNoAddresses"));
        column->addWidget(none);
    } else {
        auto *list = new QVBoxLayout;
        list->setSpacing(2);
        for (const QString &a : addrs) {
            auto *line = new PXFittedText(a, mono, PXTheme::textSecondary, this);
            line->setObjectName(QStringLiteral("serviceAddress"));
            line->setMaximumLines(1);
            line->setMinimumScaleFactor(0.75);
            list->addWidget(line);
        }
        column->addLayout(list);
    }
    row->addLayout(column, 1);
    setAccessibleName(PXDisplayText::line(QString(service->name() + QStringLiteral(", ") + typeTag(service->type()))));
}
