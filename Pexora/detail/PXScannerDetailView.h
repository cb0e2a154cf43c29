#pragma once

#include "Pexora/detail/PXScannerDetailModel.h"
#include "Pexora/engine/PXScannerItem.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class EvidenceCard;
class HeroCard;
class IdentityCard;
class OpenPortsListView;
class PXBackground;
class PXButton;
class PXScannerDelegate;
class PXSectionHeader;
class QScrollArea;
class QVBoxLayout;
class ServiceListView;
class WebDetailsView;

// Everything known about one device of a scan, in one scrolling column: the verdict, the
// device's identity and evidence, the Bonjour services the scan saw at its addresses, its open
// TCP ports (a quick probe when shown, an extended scan on request) and its web pages.
//
// One screen per device: the scanner window makes a new one whenever another device is selected
// and hands it newer values of the same device with setItem(). The work starts when the screen
// is first shown and stops when it is destroyed; nothing started here outlives it.
class PXScannerDetailView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxContentWidth = 760;

    // `delegate` is the running scanner (PXScanner::shared() in the application); it must
    // outlive the screen.
    PXScannerDetailView(PXScannerItemPtr item, PXScannerDelegate *delegate, QWidget *parent = nullptr);
    PXScannerDetailView(PXScannerItemPtr item, PXScannerDelegate *delegate, PXScannerDetailModel::Config config,
                        QWidget *parent = nullptr);
    ~PXScannerDetailView() override;

    // A newer value of the shown item (same id).
    void setItem(PXScannerItemPtr item);
    const PXScannerItemPtr &item() const { return m_model->item(); }
    // The pane title: the device's name.
    QString title() const { return windowTitle(); }

    PXScannerDetailModel *model() const { return m_model.get(); }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *contentColumn() const { return m_column; }
    // The sections shown, top to bottom.
    QList<QWidget *> visibleSections() const;
    PXSectionHeader *sectionHeader(const QString &title) const;
    PXButton *extendedScanButton() const { return m_extendedScan; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeSection(const QString &name, const QString &title, PXSectionHeader **header, QVBoxLayout **body);
    void updateItemCards(bool force);
    void updateServices();
    void updatePorts();
    void updateButton();
    QString itemFingerprint() const;

    std::unique_ptr<PXScannerDetailModel> m_model;
    PXBackground *m_background = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;

    HeroCard *m_hero = nullptr;
    QVBoxLayout *m_identityBody = nullptr;
    IdentityCard *m_identity = nullptr;
    QWidget *m_evidenceSection = nullptr;
    PXSectionHeader *m_evidenceHeader = nullptr;
    QVBoxLayout *m_evidenceBody = nullptr;
    EvidenceCard *m_evidence = nullptr;
    PXSectionHeader *m_servicesHeader = nullptr;
    ServiceListView *m_services = nullptr;
    PXSectionHeader *m_portsHeader = nullptr;
    OpenPortsListView *m_ports = nullptr;
    QWidget *m_buttonBox = nullptr;
    PXButton *m_extendedScan = nullptr;
    WebDetailsView *m_web = nullptr;

    QString m_fingerprint;
    bool m_shown = false;
};
