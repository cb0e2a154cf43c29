/*
 * Checks the permission screen. A Harness wraps scripted network1 items with the given statuses in
 * a view whose settings opener does nothing. Showing is a separate step, so checks can look at the
 * view before it appears. initTestCase points INI-format QSettings at a temporary directory, so
 * the stored grant stays in this run's own scope. The checks cover when Continue is offered, which
 * is worked out on a later turn; the order of the signal and the stored grant; and the re-request
 * when the application becomes active again.
 */
#include "Pexora/app/PXPermissionView.h"
#include "Pexora/ui/PXButton.h"
#include "PXScriptedItem.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Kind = PXPermission::PXPermissionKind;
using Status = PXPermission::PXPermissionStatus;

namespace {

// Every item is network1; only their statuses differ.
struct Harness {
    QList<std::shared_ptr<PXScriptedItem>> items;
    std::unique_ptr<PXPermissionView> view;

    explicit Harness(const QList<Status> &statuses)
    {
        PXPermission::Items list;
        for (Status s : statuses) {
            items.append(std::make_shared<PXScriptedItem>(Kind::network1, s));
            list.push_back(items.last());
        }
        view = std::make_unique<PXPermissionView>(list, [](Kind) {});
        view->resize(1120, 780);
    }
    void show()
    {
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
    }
};

} // namespace

// The permission screen: when Continue is offered, what Continue stores, and the re-request when
// the application becomes active again.
class tst_PXPermissionView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // m_config is built with the test object, so its path exists before settings are pointed
        // at it.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_config.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("PexoraTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_PXPermissionView"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // Every user-scope INI file is written under m_config.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    }

    void continueFollowsTheStatuses_data()
    {
        QTest::addColumn<QList<Status>>("initial");
        QTest::addColumn<bool>("shownAtFirst");
        QTest::newRow("one unknown") << QList<Status>{Status::notDetermined} << false;
        QTest::newRow("one allowed") << QList<Status>{Status::authorized} << true;
        // A single denied item hides Continue.
        QTest::newRow("allowed and denied") << QList<Status>{Status::authorized, Status::denied} << false;
        QTest::newRow("all allowed") << QList<Status>{Status::authorized, Status::authorized} << true;
        // notSupported counts as not authorized too.
        QTest::newRow("unsupported") << QList<Status>{Status::notSupported} << false;
        // Nothing to ask for: nothing stands in the way.
        QTest::newRow("no items") << QList<Status>{} << true;
    }

    void continueFollowsTheStatuses()
    {
        QFETCH(QList<Status>, initial);
        QFETCH(bool, shownAtFirst);

        Harness h(initial);
        // Continue is never shown before the view is, whatever the statuses.
        QVERIFY(!h.view->showsContinue());
        h.show();
        QTRY_COMPARE(h.view->allAuthorized(), shownAtFirst);
        // The wait gives any late evaluation time to change the result before it is read.
        QTest::qWait(20);
        QCOMPARE(h.view->showsContinue(), shownAtFirst);
        QTRY_COMPARE(h.view->continueButton()->isVisible(), shownAtFirst);

        // Every item allowed: Continue is there; one revoked: it goes.
        for (const auto &item : h.items)
            item->set(Status::authorized);
        QTRY_VERIFY(h.view->showsContinue());
        QTRY_VERIFY(h.view->continueButton()->isVisible());
        if (h.items.isEmpty())
            return;
        // Revoking one item withdraws Continue.
        h.items.last()->set(Status::denied);
        QTRY_VERIFY(!h.view->showsContinue());
        QTRY_VERIFY(!h.view->continueButton()->isVisible());
    }

    void continueIsOfferedOnTheNextTurn()
    {
        Harness h({Status::notDetermined});
        h.show();
        QTest::qWait(20);
        h.items.first()->set(Status::authorized);
        // Right after set, the result is still false, because it is only worked out on the next
        // turn.
        QVERIFY(!h.view->allAuthorized()); // evaluated on the next turn, not inside the status call
        QTRY_VERIFY(h.view->allAuthorized());
    }

    void continueStoresTheGrantAfterTellingTheOwner()
    {
        // Settings outlive each check within the run, so the key is cleared first.
        QSettings().remove(PXPermissionView::hasGrantedPermissionsKey());
        QVERIFY(!PXPermissionView::hasGrantedPermissions());

        Harness h({Status::authorized});
        h.show();
        QTRY_VERIFY(h.view->continueButton()->isVisible());
        // It starts true, so a missed signal cannot pass the check below.
        bool storedWhenTold = true;
        connect(h.view.get(), &PXPermissionView::doneWithPermissions, this,
                [&storedWhenTold] { storedWhenTold = PXPermissionView::hasGrantedPermissions(); });
        QSignalSpy done(h.view.get(), &PXPermissionView::doneWithPermissions);
        QTest::mouseClick(h.view->continueButton(), Qt::LeftButton);
        QCOMPARE(done.size(), 1);
        // The signal fires before the grant is stored.
        QVERIFY(!storedWhenTold);
        QVERIFY(PXPermissionView::hasGrantedPermissions());
        QCOMPARE(QSettings().value(QStringLiteral("hasGrantedPermissions")).toBool(), true);
        // Stored in this test's own scope, nowhere else.
        QVERIFY(QFileInfo(QSettings().fileName()).absoluteFilePath().startsWith(m_config.path()));
    }

    void activationAsksForWhatIsMissing()
    {
        Harness h({Status::authorized, Status::denied, Status::notDetermined});
        h.show();
        // A later refresh of items[1] will read authorized.
        h.items[1]->platform = Status::authorized;

        // Only items that are not authorized are requested.
        h.view->applicationActivated();
        QCOMPARE(h.items[0]->requests, 0);
        QCOMPARE(h.items[1]->requests, 1);
        QCOMPARE(h.items[2]->requests, 1);
        // Each is refreshed once its request completes.
        QCOMPARE(h.items[1]->refreshes, 0);
        // Completing without a status leads to a refresh, which reads the new platform answer.
        h.items[1]->complete();
        QCOMPARE(h.items[1]->refreshes, 1);
        QCOMPARE(h.items[1]->status(), Status::authorized);
        // items[2] has not completed, so it has not been refreshed.
        QCOMPARE(h.items[2]->refreshes, 0);
    }

    void onlyARealReturnToTheApplicationCounts()
    {
        Harness h({Status::denied});
        h.show();
        // The window's own first activation is not a return.
        h.view->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(h.items[0]->requests, 0);
        h.view->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(h.items[0]->requests, 0);
        // Inactive followed by Active is a return.
        h.view->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(h.items[0]->requests, 1);
        // Active again without leaving is not.
        h.view->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(h.items[0]->requests, 1);

        h.items[0]->complete(Status::authorized);
        h.view->applicationStateChanged(Qt::ApplicationHidden);
        h.view->applicationStateChanged(Qt::ApplicationActive);
        // After Hidden and Active, the item is already authorized, so nothing is requested.
        QCOMPARE(h.items[0]->requests, 1);
    }

    void showingAgainReplacesTheSubscriptions()
    {
        Harness h({Status::notDetermined, Status::notDetermined});
        h.show();
        h.view->hide();
        h.show();
        QTest::qWait(20);
        const int before = h.view->evaluations();
        h.items[0]->set(Status::authorized);
        QTest::qWait(20);
        // Exactly one evaluation per change; duplicate subscriptions would give two.
        QCOMPARE(h.view->evaluations() - before, 1);
    }

    void listsTheRegistryItems()
    {
        // The shared registry gets scripted items instead of its defaults.
        PXPermission::shared().setItemFactory([](Kind kind) { return std::make_shared<PXScriptedItem>(kind); });
        PXPermission::shared().configure({Kind::network1}, {Kind::camera});
        // The default view lists the shared registry's required items, then its optional ones.
        PXPermissionView view;
        QCOMPARE(view.permissionItems().size(), size_t(2));
        QCOMPARE(view.permissionItems()[0], PXPermission::shared().requiredPermissions().front());
        QCOMPARE(view.permissionItems()[1], PXPermission::shared().optionalPermissions().front());
        QCOMPARE(view.rows().size(), 2);
        // The shared registry is emptied again so it keeps no items afterwards.
        PXPermission::shared().configure({}, {});
    }

private:
    QTemporaryDir m_config;
};

QTEST_MAIN(tst_PXPermissionView)
#include "tst_PXPermissionView.moc"
