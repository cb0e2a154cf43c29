#include "Pexora/detail/PXScannerDetailView.h"

#include "Pexora/detail/EvidenceCard.h"
#include "Pexora/detail/HeroCard.h"
#include "Pexora/detail/IdentityCard.h"
#include "Pexora/detail/OpenPortsListView.h"
#include "Pexora/ui/PXDisplayText.h"
#include "Pexora/detail/ServiceListModel.h"
#include "Pexora/detail/ServiceListView.h"
#include "Pexora/detail/WebDetailsView.h"
#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/ui/PXBackground.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXCardBackground.h"
#include "Pexora/ui/PXSectionHeader.h"
#include "Pexora/ui/PXTheme.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int sideMargin = 16;
constexpr int topMargin = 8;
constexpr int bottomMargin = 32;
constexpr int sectionSpacing = 26;

// The scroll area's content: the column, at most maxContentWidth wide, centred in the pane.
class CentredPage : public QWidget
{
public:
    CentredPage(QWidget *column, QWidget *parent)
        : QWidget(parent)
        , m_column(column)
    {
        column->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    static int columnWidth(int pageWidth)
    {
        return std::max(0, std::min(PXScannerDetailView::maxContentWidth, pageWidth - 2 * sideMargin));
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return topMargin + m_column->heightForWidth(columnWidth(width)) + bottomMargin;
    }
    QSize sizeHint() const override
    {
        const int w = PXScannerDetailView::maxContentWidth + 2 * sideMargin;
        return QSize(w, heightForWidth(w));
    }
    QSize minimumSizeHint() const override
    {
        return QSize(m_column->minimumSizeHint().width() + 2 * sideMargin, 0);
    }

protected:
    bool event(QEvent *e) override
    {
        // The column's content changed: place it again and tell the scroll area.
        if (e->type() == QEvent::LayoutRequest) {
            place();
            updateGeometry();
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        place();
    }

private:
    void place()
    {
        const int w = columnWidth(width());
        m_column->setGeometry((width() - w) / 2, topMargin, w, m_column->heightForWidth(w));
    }

    QWidget *m_column;
};

// Puts `replacement` where `old` was (or at the end), and lets `old` go; either may be null.
void replaceWidget(QVBoxLayout *layout, QWidget *old, QWidget *replacement)
{
    const int index = old ? layout->indexOf(old) : -1;
    if (replacement)
        layout->insertWidget(index < 0 ? layout->count() : index, replacement);
    if (old) {
        layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

} // namespace

PXScannerDetailView::PXScannerDetailView(PXScannerItemPtr item, PXScannerDelegate *delegate, QWidget *parent)
    : PXScannerDetailView(std::move(item), delegate, PXScannerDetailModel::Config(), parent)
{
}

PXScannerDetailView::PXScannerDetailView(PXScannerItemPtr item, PXScannerDelegate *delegate,
                                         PXScannerDetailModel::Config config, QWidget *parent)
    : QWidget(parent)
    , m_model(std::make_unique<PXScannerDetailModel>(std::move(item), delegate, std::move(config)))
{
    setObjectName(QStringLiteral("scannerDetail"));
    m_background = new PXBackground(PXTheme::tint(m_model->item()->classification()), this);

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("detailColumn"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(sectionSpacing);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 46); border-radius: 4px; min-height: 36px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 82); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    m_page = new CentredPage(m_column, nullptr);
    m_scroll->setWidget(m_page);
    // setWidget() turns the fill on; the background must show through.
    m_page->setAutoFillBackground(false);

    // 1: the head card (the item's cards are all made by updateItemCards).
    updateItemCards(true);

    // 2: Identity.
    PXSectionHeader *header = nullptr;
    m_columnLayout->addWidget(makeSection(QStringLiteral("identitySection"), QStringLiteral("Identity"), &header, &m_identityBody));

    // 3: Evidence, only when there is some.
    m_evidenceSection = makeSection(QStringLiteral("evidenceSection"), QStringLiteral("Evidence"), &m_evidenceHeader,
                                    &m_evidenceBody);
    m_columnLayout->addWidget(m_evidenceSection);

    // 4: Services.
    QVBoxLayout *body = nullptr;
    m_columnLayout->addWidget(makeSection(QStringLiteral("servicesSection"), QStringLiteral("Services"), &m_servicesHeader, &body));
    m_services = new ServiceListView;
    body->addWidget(m_services);

    // 5: Open Ports, with the extended scan's button under the list.
    m_columnLayout->addWidget(makeSection(QStringLiteral("openPortsSection"), QStringLiteral("Open Ports"), &m_portsHeader, &body));
    auto *portsCard = new PXCardBackground(20);
    portsCard->setObjectName(QStringLiteral("openPortsCard"));
    auto *portsColumn = new QVBoxLayout(portsCard);
    portsColumn->setContentsMargins(16, 0, 16, 0);
    portsColumn->setSpacing(0);
    m_ports = new OpenPortsListView(portsCard);
    portsColumn->addWidget(m_ports);
    m_buttonBox = new QWidget(portsCard);
    auto *buttonLayout = new QVBoxLayout(m_buttonBox);
    buttonLayout->setContentsMargins(0, 0, 0, 16);
    m_extendedScan = new PXButton(QStringLiteral("Run Extended Scan"), QStringLiteral("scope"),
                                  PXSecondaryButtonStyle{PXTheme::accent}, m_buttonBox);
    m_extendedScan->setObjectName(QStringLiteral("extendedScanButton"));
    buttonLayout->addWidget(m_extendedScan);
    portsColumn->addWidget(m_buttonBox);
    body->addWidget(portsCard);

    // 6: Web.
    m_columnLayout->addWidget(makeSection(QStringLiteral("webSection"), QStringLiteral("Web"), &header, &body));
    m_web = new WebDetailsView(m_model->item(), m_model->model80(), m_model->model443());
    body->addWidget(m_web);
    m_columnLayout->addStretch(1);

    PXScannerDetailModel *model = m_model.get();
    connect(m_extendedScan, &QAbstractButton::clicked, model, &PXScannerDetailModel::runExtendedScan);
    connect(model, &PXScannerDetailModel::itemChanged, this, [this] { updateItemCards(false); });
    connect(model, &PXScannerDetailModel::extendedScanButtonChanged, this, &PXScannerDetailView::updateButton);
    connect(model->services(), &ServiceListModel::changed, this, &PXScannerDetailView::updateServices);
    connect(model->ports(), &PXPortScan::openPortsChanged, this, &PXScannerDetailView::updatePorts);
    connect(model->ports(), &PXPortScan::loadingChanged, this, &PXScannerDetailView::updatePorts);
    connect(model->ports(), &PXPortScan::portsCheckedChanged, this, &PXScannerDetailView::updatePorts);

    updateItemCards(true);
    updateServices();
    updatePorts();
}

PXScannerDetailView::~PXScannerDetailView()
{
    // The model goes first, silently: its cancellations must not reach half-destroyed cards.
    for (QObject *source : std::initializer_list<QObject *>{m_model.get(), m_model->services(), m_model->ports(),
                                                            m_model->model80(), m_model->model443()})
        source->blockSignals(true);
    m_model.reset();
}

QWidget *PXScannerDetailView::makeSection(const QString &name, const QString &title, PXSectionHeader **header,
                                          QVBoxLayout **body)
{
    auto *section = new QWidget;
    section->setObjectName(name);
    *body = new QVBoxLayout(section);
    (*body)->setContentsMargins(0, 0, 0, 0);
    (*body)->setSpacing(10);
    *header = new PXSectionHeader(title, std::nullopt, nullptr, section);
    (*body)->addWidget(*header);
    return section;
}

void PXScannerDetailView::setItem(PXScannerItemPtr item)
{
    m_model->setItem(std::move(item));
}

QList<QWidget *> PXScannerDetailView::visibleSections() const
{
    QList<QWidget *> sections;
    for (int i = 0; i < m_columnLayout->count(); ++i) {
        QWidget *w = m_columnLayout->itemAt(i)->widget();
        if (w && !w->isHidden())
            sections.append(w);
    }
    return sections;
}

PXSectionHeader *PXScannerDetailView::sectionHeader(const QString &title) const
{
    const QList<PXSectionHeader *> headers = m_column->findChildren<PXSectionHeader *>();
    for (PXSectionHeader *h : headers) {
        if (h->title() == title)
            return h;
    }
    return nullptr;
}

void PXScannerDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        m_model->start();
    }
}

void PXScannerDetailView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
    m_scroll->setGeometry(rect());
}

QString PXScannerDetailView::itemFingerprint() const
{
    const PXScannerItem &item = *m_model->item();
    QString print = QString::fromUtf8(item.toJson()) + QLatin1Char('\n') + item.addrs().join(QLatin1Char(','));
    if (const auto *record = dynamic_cast<const PXDeviceRecord *>(&item))
        print += QLatin1Char('\n') + record->firstSeen().toString(Qt::ISODateWithMs) + QLatin1Char('\n')
            + record->sourceTypes().join(QLatin1Char(','));
    return print;
}

void PXScannerDetailView::updateItemCards(bool force)
{
    const QString print = itemFingerprint();
    if (!force && print == m_fingerprint)
        return;
    m_fingerprint = print;
    const PXScannerItem &item = *m_model->item();
    const QColor tint = PXTheme::tint(item.classification());

    setWindowTitle(PXDisplayText::line(item.name()));
    m_background->setGlow(tint);

    auto *hero = new HeroCard(item);
    replaceWidget(m_columnLayout, m_hero, hero);
    m_hero = hero;

    if (m_identityBody) {
        auto *identity = new IdentityCard(item);
        replaceWidget(m_identityBody, m_identity, identity);
        m_identity = identity;
    }

    if (m_evidenceSection) {
        const QList<PXDeviceEvidence> evidence = item.evidence();
        m_evidenceSection->setHidden(evidence.isEmpty());
        m_evidenceHeader->setCount(evidence.size());
        auto *card = evidence.isEmpty() ? nullptr : new EvidenceCard(evidence, tint);
        replaceWidget(m_evidenceBody, m_evidence, card);
        m_evidence = card;
    }
    if (m_web)
        m_web->setItem(m_model->item());
    updateButton();
}

void PXScannerDetailView::updateServices()
{
    const ServiceListModel *services = m_model->services();
    m_servicesHeader->setCount(services->services().size());
    m_services->setState(services->services(), services->isLoading());
}

void PXScannerDetailView::updatePorts()
{
    const PXPortScan *ports = m_model->ports();
    m_portsHeader->setCount(ports->isLoading() ? std::nullopt : std::optional<qint64>(ports->openPorts().size()));
    m_ports->setState(ports->openPorts(), ports->isLoading(), ports->portsChecked());
    updateButton();
}

void PXScannerDetailView::updateButton()
{
    if (!m_buttonBox)
        return;
    m_buttonBox->setHidden(!m_model->showsExtendedScanButton());
    const int top = m_model->ports()->openPorts().isEmpty() ? 0 : 4;
    m_buttonBox->layout()->setContentsMargins(0, top, 0, 16);
}
