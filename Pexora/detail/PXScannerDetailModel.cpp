#include "Pexora/detail/PXScannerDetailModel.h"

#include "Pexora/detail/PXDetailLog.h"
#include "Pexora/detail/PXEndpointAddress.h"
#include "Pexora/detail/ServiceListModel.h"

#include <QPointer>

PXScannerDetailModel::PXScannerDetailModel(PXScannerItemPtr item, PXScannerDelegate *delegate, QObject *parent)
    : PXScannerDetailModel(std::move(item), delegate, Config(), parent)
{
}

PXScannerDetailModel::PXScannerDetailModel(PXScannerItemPtr item, PXScannerDelegate *delegate, Config config,
                                           QObject *parent)
    : QObject(parent)
    , m_item(std::move(item))
    , m_delegate(delegate)
{
    Q_ASSERT(m_item);
    m_services = new ServiceListModel(delegate, this);
    QPointer<PXScannerDetailModel> self(this);
    m_ports = new PXPortScan(
        delegate,
        [self]() -> std::optional<QString> { return self ? self->m_item->addr() : std::nullopt; },
        config.ports, this);
    m_model80 = new WebDetailsModel(config.loader, this);
    m_model443 = new WebDetailsModel(config.loader, this);

    connect(m_ports, &PXPortScan::loadingChanged, this, &PXScannerDetailModel::updateButton);
    connect(m_ports, &PXPortScan::hasRunExtendedPortScanChanged, this, &PXScannerDetailModel::updateButton);
}

PXScannerDetailModel::~PXScannerDetailModel()
{
    // Quietly: whoever listened is going away too.
    m_started = false;
    const QSignalBlocker blockPorts(m_ports);
    const QSignalBlocker blockServices(m_services);
    const QSignalBlocker blockSelf(this);
    m_ports->cancelQuickProbe();
    m_ports->cancelExtendedScan();
}

void PXScannerDetailModel::setItem(PXScannerItemPtr item)
{
    if (!item)
        return;
    if (item->id() != m_item->id()) {
        qCWarning(lcDetail) << "a detail screen shows one item; refused" << item->id();
        return;
    }
    m_item = std::move(item);
    Q_EMIT itemChanged();
    if (m_started) {
        if (m_item->addr() != m_deviceTaskAddress)
            runDeviceTask();
        runWebTasks();
    }
    updateButton();
}

void PXScannerDetailModel::start()
{
    if (m_started)
        return;
    m_started = true;
    runDeviceTask();
    runWebTasks();
}

void PXScannerDetailModel::stop()
{
    if (!m_started)
        return;
    m_started = false;
    ++m_deviceTask;
    m_ports->cancelQuickProbe();
    m_ports->cancelExtendedScan();
}

bool PXScannerDetailModel::showsExtendedScanButton() const
{
    return !m_ports->isLoading() && !m_ports->hasRunExtendedPortScan() && m_item->addr().has_value();
}

void PXScannerDetailModel::runExtendedScan()
{
    m_ports->startExtendedScan();
}

QString PXScannerDetailModel::webTaskKey(const std::optional<QString> &address, int port)
{
    return address.value_or(QString()) + QLatin1Char(':') + QString::number(port);
}

void PXScannerDetailModel::runDeviceTask()
{
    const bool restart = m_deviceTask > 0;
    const quint64 task = ++m_deviceTask;
    m_deviceTaskAddress = m_item->addr();
    if (restart) {
        // Ports found at another address, or none, say nothing about this one.
        m_ports->cancelQuickProbe();
        m_ports->forgetExtendedScan();
        m_ports->markLoading();
    }
    m_services->load(m_item->addrs(), [this, task] {
        if (task == m_deviceTask && m_started)
            m_ports->runQuickProbe();
    });
}

void PXScannerDetailModel::runWebTasks()
{
    const std::optional<QString> address = m_item->addr();
    const QString key80 = webTaskKey(address, 80);
    if (key80 != m_webKey80) {
        m_webKey80 = key80;
        m_model80->load(PXEndpointAddress::rootURL(QStringLiteral("http"), address));
    }
    const QString key443 = webTaskKey(address, 443);
    if (key443 != m_webKey443) {
        m_webKey443 = key443;
        m_model443->load(PXEndpointAddress::rootURL(QStringLiteral("https"), address));
    }
}

void PXScannerDetailModel::updateButton()
{
    const bool shown = showsExtendedScanButton();
    if (shown == m_buttonShown)
        return;
    m_buttonShown = shown;
    Q_EMIT extendedScanButtonChanged(shown);
}
