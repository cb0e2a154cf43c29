// The detail screen as widgets, offscreen, with fakes for the network: which sections show in
// which order with which counts and texts, how the column sits in the pane, the open-ports card
// through a scan, the web cards, the code block, device text, and the screen going away.
#include "Pexora/detail/OpenPortRow.h"
#include "Pexora/detail/OpenPortsListView.h"
#include "Pexora/detail/PXCodeBlock.h"
#include "Pexora/detail/PXFittedText.h"
#include "Pexora/detail/PXScannerDetailView.h"
#include "Pexora/detail/ServiceListModel.h"
#include "Pexora/detail/ServiceRow.h"
#include "Pexora/detail/StateRow.h"
#include "Pexora/detail/WebDetailsView.h"
#include "Pexora/detail/WebEndpointCard.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXPill.h"
#include "Pexora/ui/PXSectionHeader.h"

#include "PXDetailScenes.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include "PXEventWait.h"

#include <QEventLoop>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Address given to the items built in this file; noAddress builds an item with no address at all
// to compare against.
const QString camera = QStringLiteral("192.168.1.20");

// Collects the object names of visibleSections() in the order the view returns them, so one
// comparison checks both which sections show and where each sits.
QStringList sectionNames(const PXScannerDetailView &view)
{
    QStringList names;
    for (const QWidget *w : view.visibleSections())
        names.append(w->objectName());
    return names;
}

// Returns text() of each child of root with the given object name that is visible relative to
// root's window. Hidden widgets are skipped, so the list holds only what the window would show.
// The order follows findChildren, which the tests rely on when they read front().
template<typename T>
QStringList textsOf(const QWidget *root, const QString &name)
{
    QStringList texts;
    const QList<T *> found = root->findChildren<T *>(name);
    for (const T *w : found) {
        if (w->isVisibleTo(root->window()))
            texts.append(w->text());
    }
    return texts;
}

// Ends at the event; the limit only has to outlast a busy machine.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    // Returns false on timeout, so every caller wraps it in QVERIFY.
    return PXEventWait::until(done, timeoutMs);
}

} // namespace

// Each slot builds its own view; most show it and wait for settled before reading counts, rows and
// cards.
class tst_PXScannerDetailView : public QObject
{
    Q_OBJECT

private:
    // Delegate shared by every view made through makeView. initTestCase adds the camera services
    // to it once, so goneWhileWorking, which needs slow answers, builds its own delegate instead.
    PXFakeScannerDelegate m_delegate;

    // Builds a view sized 900 by 800, with the camera config unless a test passes another. The
    // view is not shown here; freshScreen inspects it in exactly that state.
    std::unique_ptr<PXScannerDetailView> makeView(const PXScannerItemPtr &item,
                                                  PXScannerDetailModel::Config config = PXDetailScenes::cameraConfig())
    {
        auto view = std::make_unique<PXScannerDetailView>(item, &m_delegate, std::move(config));
        view->resize(900, 800);
        return view;
    }

    // True once the services list, the port scan and both web models (ports 80 and 443) all report
    // not loading; tests poll this instead of waiting a fixed time.
    static bool settled(const PXScannerDetailView &view)
    {
        const PXScannerDetailModel *m = view.model();
        return !m->services()->isLoading() && !m->ports()->isLoading() && !m->model80()->isLoading()
            && !m->model443()->isLoading();
    }

private Q_SLOTS:
    // Pins the locale so the formatted texts compared below stay the same on any machine, and
    // fills the shared delegate before any view exists.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        PXDetailScenes::addCameraServices(m_delegate);
    }

    // Checks the state straight after construction, with no show() and no event processing.
    void freshScreen()
    {
        auto view = makeView(PXDetailScenes::cameraRecord());
        QCOMPARE(view->title(), view->item()->name());
        // Six sections, hero first and web last.
        QCOMPARE(sectionNames(*view), (QStringList{QStringLiteral("heroCard"), QStringLiteral("identitySection"),
                                                   QStringLiteral("evidenceSection"), QStringLiteral("servicesSection"),
                                                   QStringLiteral("openPortsSection"), QStringLiteral("webSection")}));
        // The camera record carries four pieces of evidence, and the header counts them.
        QCOMPARE(view->sectionHeader(QStringLiteral("Evidence"))->count(), 4);
        // Before anything ran: services counted 0 (no chip), ports not counted, both loading.
        PXSectionHeader *services = view->sectionHeader(QStringLiteral("Services"));
        QCOMPARE(services->count(), 0);
        QVERIFY(!services->isCountChipVisible());
        QCOMPARE(view->sectionHeader(QStringLiteral("Open Ports"))->count(), std::nullopt);
        const QList<StateRow *> rows = view->findChildren<StateRow *>();
        QVERIFY(std::any_of(rows.begin(), rows.end(), [](const StateRow *r) {
            return r->text() == QStringLiteral("Resolving services\u2026") && r->isLoading();
        }));
        QVERIFY(view->findChild<OpenPortsListView *>()->isShowingProgress());
        // The extended scan button stays hidden until the quick port scan ends; isVisibleTo is
        // used because the window itself is never shown.
        QVERIFY(!view->extendedScanButton()->isVisibleTo(view.get()));
    }

    // Shows the view and waits until every loader is idle before reading counts, rows and web
    // cards.
    void settledScreen()
    {
        auto view = makeView(PXDetailScenes::cameraRecord());
        view->show();
        QVERIFY(waitFor([&] { return settled(*view); }));

        PXSectionHeader *services = view->sectionHeader(QStringLiteral("Services"));
        // Three services; the first two share a display name, so names alone do not identify rows.
        QCOMPARE(services->count(), 3);
        QVERIFY(services->isCountChipVisible());
        QCOMPARE(textsOf<PXFittedText>(view.get(), QStringLiteral("serviceName")),
                 (QStringList{QStringLiteral("Hallway Camera"), QStringLiteral("Hallway Camera"),
                              QStringLiteral("IPC Web Console")}));
        // The first row joins host and port with a colon and keeps the trailing dot of the
        // resolved host name.
        QCOMPARE(textsOf<PXFittedText>(view.get(), QStringLiteral("serviceHostPort")).front(),
                 QStringLiteral("ipc-hallway.local.:554"));

        QCOMPARE(view->sectionHeader(QStringLiteral("Open Ports"))->count(), 6);
        QList<int> ports;
        for (const OpenPortRow *row : view->findChildren<OpenPortRow *>())
            ports.append(row->accessibleName().section(QLatin1Char(','), 0, 0).mid(5).toInt());
        // Rows run in ascending port order, six of them, matching the header count.
        QCOMPARE(ports, (QList<int>{80, 443, 554, 8000, 8554, 34567}));
        const QStringList titles = textsOf<PXFittedText>(view.get(), QStringLiteral("portTitle"));
        // The title for port 80 comes from OpenPortRow::title with the name KnownPortIndex gives
        // that port, so the test follows the index instead of a fixed string.
        QCOMPARE(titles.front(), OpenPortRow::title({80, KnownPortIndex::shared().name(80)}));
        // A port the index does not know is titled "Unknown service".
        QVERIFY(titles.contains(QStringLiteral("Unknown service")));
        QVERIFY(!view->findChild<OpenPortsListView *>()->isShowingProgress());
        // Once the quick scan ends, the extended scan button is no longer hidden.
        QVERIFY(!view->extendedScanButton()->isHidden());

        // The web cards: HTTP with its page, HTTPS with an untrusted certificate.
        const WebDetailsView *web = view->findChild<WebDetailsView *>();
        // The endpoint is the address and the port joined by a colon.
        QCOMPARE(web->httpCard()->state().endpoint, QStringLiteral("192.168.1.20:80"));
        QCOMPARE(web->httpCard()->findChild<PXPill *>(QStringLiteral("webStatus"))->text(), QStringLiteral("200"));
        QCOMPARE(web->httpsCard()->findChild<PXPill *>(QStringLiteral("webStatus"))->text(), QStringLiteral("401"));
        QCOMPARE(textsOf<PXFittedText>(web->httpsCard(), QStringLiteral("webNotTrusted")),
                 QStringList{QStringLiteral("Not trusted by this system")});
        QCOMPARE(textsOf<PXFittedText>(web->httpsCard(), QStringLiteral("webCertificateNames")),
                 QStringList{QStringLiteral("IPC-HX2231\nCN=IPC-HX2231, O=Lumeo Vision, C=CN")});
        PXCodeBlock *code = web->httpCard()->findChild<PXCodeBlock *>();
        QVERIFY(code);
        // The HTTP page is long enough to get a Show More toggle, yet no truncated note shows for
        // it.
        QVERIFY(code->toggle());
        QVERIFY(!code->showsTruncatedNote());
    }

    // An item with no evidence leaves the evidence section out entirely; no empty section is
    // shown.
    void noEvidenceNoSection()
    {
        auto view = makeView(detailItem(QStringLiteral("plain")).addrs({camera}));
        QCOMPARE(sectionNames(*view), (QStringList{QStringLiteral("heroCard"), QStringLiteral("identitySection"),
                                                   QStringLiteral("servicesSection"), QStringLiteral("openPortsSection"),
                                                   QStringLiteral("webSection")}));
        // A newer value with evidence brings the section in.
        view->setItem(detailItem(QStringLiteral("plain"))
                          .addrs({camera})
                          .evidence({{QStringLiteral("RTSP"), QStringLiteral("Streams"), PXDeviceEvidence::Strength::strong}}));
        // After setItem the section appears at index 2, between identity and services, in the same
        // view.
        QCOMPARE(sectionNames(*view).at(2), QStringLiteral("evidenceSection"));
        QCOMPARE(view->sectionHeader(QStringLiteral("Evidence"))->count(), 1);
    }

    // An item at another address, scanned with a probe that reports no open ports.
    void nothingFound()
    {
        PXScannerDetailModel::Config config = PXDetailScenes::cameraConfig();
        config.ports.probe = PXDetailScenes::fakeProbe({});
        auto view = makeView(detailItem(QStringLiteral("quiet")).addrs({QStringLiteral("10.0.0.7")}), config);
        view->show();
        QVERIFY(waitFor([&] { return settled(*view); }));
        // Zero ports gives a count of 0 and hides the chip, the same way the services header
        // behaves before loading.
        QCOMPARE(view->sectionHeader(QStringLiteral("Open Ports"))->count(), 0);
        QVERIFY(!view->sectionHeader(QStringLiteral("Open Ports"))->isCountChipVisible());
        const QList<StateRow *> rows = view->findChildren<StateRow *>();
        // Matches a row that is visible within the view and has both the given text and the given
        // symbol name.
        auto shown = [&](const QString &text, const QString &symbol) {
            return std::any_of(rows.begin(), rows.end(), [&](const StateRow *r) {
                return r->isVisibleTo(view.get()) && r->text() == text && r->shownSymbol() == symbol;
            });
        };
        QVERIFY(shown(QStringLiteral("No open ports found"), QStringLiteral("lock.shield")));
        QVERIFY(shown(QStringLiteral("No services advertised"), QStringLiteral("antenna.radiowaves.left.and.right.slash")));
        // This item has an address, so the identity empty-state row does not show here, unlike in
        // noAddress.
        QVERIFY(shown(QStringLiteral("No identifying details"), QStringLiteral("questionmark.circle")) == false);
    }

    // An item with no address at all.
    void noAddress()
    {
        auto view = makeView(detailItem(QStringLiteral("ghost")));
        view->show();
        QVERIFY(waitFor([&] { return settled(*view); }));
        // Without an address the extended scan button never shows, even after every loader
        // settles.
        QVERIFY(!view->extendedScanButton()->isVisibleTo(view.get()));
        const WebDetailsView *web = view->findChild<WebDetailsView *>();
        // The endpoint uses an em dash where the address would be.
        QCOMPARE(web->httpCard()->state().endpoint, QStringLiteral("\u2014:80"));
        QCOMPARE(textsOf<PXFittedText>(web->httpCard(), QStringLiteral("webMessage")),
                 QStringList{QStringLiteral("No address available.")});
        // With no fetch result the card has no status pill at all.
        QVERIFY(!web->httpCard()->findChild<PXPill *>());
        const QList<StateRow *> rows = view->findChildren<StateRow *>();
        QVERIFY(std::any_of(rows.begin(), rows.end(), [](const StateRow *r) {
            return r->text() == QStringLiteral("No identifying details");
        }));
    }

    void extendedScanThroughTheButton()
    {
        PXScannerDetailModel::Config config = PXDetailScenes::cameraConfig();
        // The probe reports ports 80 and 3306 as open.
        config.ports.probe = PXDetailScenes::fakeProbe({80, 3306}, 2);
        auto view = makeView(detailItem(QStringLiteral("cam")).addrs({camera}), config);
        view->show();
        QVERIFY(waitFor([&] { return settled(*view); }));
        PXButton *button = view->extendedScanButton();
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Run Extended Scan"));
        QCOMPARE(button->symbol(), QStringLiteral("scope"));

        // Counts portsCheckedChanged during the extended scan to prove that progress arrives while
        // it runs.
        QSignalSpy progress(view->model()->ports(), &PXPortScan::portsCheckedChanged);
        QTest::mouseClick(button, Qt::LeftButton);
        // A click hides the button at once, before the scan reports anything.
        QVERIFY(!button->isVisibleTo(view.get()));
        OpenPortsListView *list = view->findChild<OpenPortsListView *>();
        QVERIFY(list->isShowingProgress());
        // While the extended scan runs the header goes back to no count, as on a fresh screen.
        QCOMPARE(view->sectionHeader(QStringLiteral("Open Ports"))->count(), std::nullopt);
        QVERIFY(waitFor([&] { return !view->model()->ports()->isLoading(); }, 10000));
        // When it finishes, the two ports in the probe's set are counted.
        QCOMPARE(view->sectionHeader(QStringLiteral("Open Ports"))->count(), 2);
        // The button does not come back after an extended scan.
        QVERIFY(!button->isVisibleTo(view.get()));
        // More than 100 progress signals, so progress arrives in many steps rather than once at
        // the end.
        QVERIFY(progress.count() > 100);
        QCOMPARE(list->progressText(), QStringLiteral("100%"));
    }

    void columnWidth()
    {
        auto view = makeView(PXDetailScenes::cameraRecord());
        view->resize(1400, 800);
        view->show();
        // Waits until layout has given the column any width at all.
        QVERIFY(waitFor([&] { return view->contentColumn()->width() > 0; }));
        QWidget *column = view->contentColumn();
        // At 1400 wide the column is capped at maxContentWidth; QTRY_COMPARE keeps polling while
        // layout settles.
        QTRY_COMPARE(column->width(), PXScannerDetailView::maxContentWidth);
        const int viewport = view->scrollArea()->viewport()->width();
        // Centred: the left margin (x) and the right margin (viewport minus width minus x) differ
        // by at most 1 px, which covers an odd amount of spare width.
        QVERIFY(std::abs(column->x() - (viewport - column->width() - column->x())) <= 1);

        view->resize(500, 800);
        // At 500 wide the column fills the viewport less 32 px, and with x at 16 that leaves 16 px
        // on each side.
        QTRY_COMPARE(column->width(), view->scrollArea()->viewport()->width() - 32);
        QCOMPARE(column->x(), 16);
    }

    void deviceTextIsPlain()
    {
        // Device strings that carry markup and control characters.
        const PXScannerItemPtr item = detailItem(QStringLiteral("evil"))
                                          .name(QString::fromUtf16(u"<b>cam</b>\u202Egpj.exe\n"))
                                          .addrs({camera})
                                          .vendor(QStringLiteral("<img src=x>"))
                                          .evidence({{QStringLiteral("Web title"),
                                                      QString::fromUtf16(u"Login\u0007\u2066 page"),
                                                      PXDeviceEvidence::Strength::moderate}});
        auto view = makeView(item);
        // Markup stays literal text; the right-to-left override is dropped and the trailing
        // newline becomes a space.
        QCOMPARE(view->title(), QStringLiteral("<b>cam</b>gpj.exe "));
        QCOMPARE(textsOf<PXFittedText>(view.get(), QStringLiteral("heroName")),
                 QStringList{QStringLiteral("<b>cam</b>gpj.exe ")});
        // The vendor's markup is shown as typed.
        QCOMPARE(textsOf<PXFittedText>(view.get(), QStringLiteral("heroVendor")), QStringList{QStringLiteral("<img src=x>")});
        // The bell and isolate characters are removed, leaving "Login page".
        QCOMPARE(textsOf<PXFittedText>(view.get(), QStringLiteral("evidenceDetail")), QStringList{QStringLiteral("Login page")});
    }

    void codeBlockExpands()
    {
        // Twenty lines of markup joined by newlines.
        const QString body = QStringList(20, QStringLiteral("<p>line</p>")).join(QLatin1Char('\n'));
        PXCodeBlock block(body, true);
        block.resize(400, 400);
        QAbstractButton *toggle = block.toggle();
        QVERIFY(toggle);
        QCOMPARE(toggle->text(), QStringLiteral("Show More"));
        PXFittedText *text = block.findChild<PXFittedText *>(QStringLiteral("codeText"));
        // Collapsed at 380 wide, the layout stops at 8 lines and the last one ends in an ellipsis.
        QCOMPARE(text->layoutFor(380).lines.size(), 8);
        QVERIFY(text->layoutFor(380).lines.back().endsWith(QChar(0x2026)));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(block.isExpanded());
        QCOMPARE(toggle->text(), QStringLiteral("Show Less"));
        // Expanded, all 20 lines are laid out.
        QCOMPARE(text->layoutFor(380).lines.size(), 20);
        // With true as the second argument, the expanded block shows a truncated note and creates
        // its codeTruncated label.
        QVERIFY(block.showsTruncatedNote());
        QVERIFY(block.findChild<PXFittedText *>(QStringLiteral("codeTruncated")));

        PXCodeBlock shortBlock(QStringLiteral("<p>hi</p>"), false);
        // A one-line body gets no toggle, and with false no codeTruncated label exists.
        QVERIFY(!shortBlock.toggle());
        QVERIFY(!shortBlock.findChild<PXFittedText *>(QStringLiteral("codeTruncated")));
    }

    void goneWhileWorking()
    {
        // Slow fakes: services, probes and fetches all outstanding when the screen goes.
        PXFakeScannerDelegate slow;
        // Services for the camera address answer only after 300 ms.
        slow.delayByAddress.insert(camera, 300);
        PXScannerDetailModel::Config config;
        config.ports.budget = PXDetailScenes::readyBudget(10);
        config.ports.probe = PXDetailScenes::fakeProbe({80}, 300);
        config.loader = PXDetailScenes::fakeLoader(300);
        auto view = std::make_unique<PXScannerDetailView>(detailItem(QStringLiteral("a")).addrs({camera}), &slow, config);
        view->show();
        QTest::qWait(350); // the services are in, the probes running
        // The quick probe is still running when the view is destroyed.
        QVERIFY(view->model()->ports()->isQuickProbeRunning());
        // Destroys the view while probes and page fetches, each delayed 300 ms, are still
        // outstanding.
        view.reset();
        // Gives the outstanding delays time to end after the view is gone. Nothing is checked
        // afterwards, so the test fails only if that late work crashes or asserts.
        QTest::qWait(700);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(tst_PXScannerDetailView)
#include "tst_PXScannerDetailView.moc"
