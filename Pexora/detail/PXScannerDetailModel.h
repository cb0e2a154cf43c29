#pragma once

#include "Pexora/detail/PXPortScan.h"
#include "Pexora/detail/WebDetailsModel.h"
#include "Pexora/engine/PXScannerItem.h"

#include <QObject>
#include <QString>

#include <optional>

class PXScannerDelegate;
class ServiceListModel;

// Everything the detail screen knows about one device beyond the item itself, and the work that
// fills it in: the services look-up followed by the quick port probe (the device task), the
// extended port scan, and the HTTP and HTTPS checks of the device's address. One model per shown
// device; the screen creates it with the item and drops it with the screen, which stops all work.
//
// The device task and the two web checks are keyed: they start with start() and start again
// whenever their key changes with a newer value of the same item. The device task's key is the
// item's address, so a device that gains or changes its address is probed at the new one.
class PXScannerDetailModel : public QObject
{
    Q_OBJECT

public:
    struct Config {
        PXPortScan::Config ports;
        WebDetailsModel::Loader loader; // empty: DataLoader::load
    };

    // `delegate` (the running scanner) may be null and must outlive the model.
    PXScannerDetailModel(PXScannerItemPtr item, PXScannerDelegate *delegate, QObject *parent = nullptr);
    PXScannerDetailModel(PXScannerItemPtr item, PXScannerDelegate *delegate, Config config,
                         QObject *parent = nullptr);
    ~PXScannerDetailModel() override;

    const PXScannerItemPtr &item() const { return m_item; }
    // A newer value of the same item; another id is refused.
    void setItem(PXScannerItemPtr item);

    // The screen is shown: starts the keyed work (once).
    void start();
    // The screen goes away: stops the port probes. Web fetches run to their end.
    void stop();
    bool isStarted() const { return m_started; }

    ServiceListModel *services() const { return m_services; }
    PXPortScan *ports() const { return m_ports; }
    WebDetailsModel *model80() const { return m_model80; }
    WebDetailsModel *model443() const { return m_model443; }

    // The "Run Extended Scan" button is offered once no probe runs, the device has an address and
    // no extended scan has finished.
    bool showsExtendedScanButton() const;
    void runExtendedScan();

    // "<address>:<port>", the address empty when there is none.
    static QString webTaskKey(const std::optional<QString> &address, int port);

Q_SIGNALS:
    void itemChanged();
    void extendedScanButtonChanged(bool shown);

private:
    void runDeviceTask();
    void runWebTasks();
    void updateButton();

    PXScannerItemPtr m_item;
    PXScannerDelegate *const m_delegate;
    ServiceListModel *m_services = nullptr;
    PXPortScan *m_ports = nullptr;
    WebDetailsModel *m_model80 = nullptr;
    WebDetailsModel *m_model443 = nullptr;

    bool m_started = false;
    std::optional<QString> m_deviceTaskAddress;
    quint64 m_deviceTask = 0;
    QString m_webKey80;
    QString m_webKey443;
    bool m_buttonShown = false;
};
