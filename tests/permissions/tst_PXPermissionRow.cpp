/*
 * Checks one permission card and the lookup of the desktop settings command. Each Harness makes a
 * shared scripted item, a row that logs every kind passed to its settings opener, and shows the
 * row before any check. Presentation rows compare the static presentation for each status with
 * what the shown widget displays. Interaction checks drive primaryAction, cardTapped and real
 * mouse clicks, then read the item's request count and the opener log. Status and note changes
 * made on the item flow to the row live, and some visibility changes are awaited with QTRY.
 */
#include "Pexora/app/PXPermissionRow.h"
#include "Pexora/app/PXPermissionSettings.h"
#include "Pexora/ui/PXButton.h"
#include "Pexora/ui/PXLabel.h"
#include "Pexora/ui/PXTheme.h"
#include "PXScriptedItem.h"

#include <QTest>

using Kind = PXPermission::PXPermissionKind;
using Status = PXPermission::PXPermissionStatus;
using Action = PXPermissionRow::Action;

namespace {

// Members are declared item, opened, row, so the row is destroyed first, before the opener log its
// callback writes to.
struct Harness {
    std::shared_ptr<PXScriptedItem> item;
    QList<Kind> opened;
    std::unique_ptr<PXPermissionRow> row;

    explicit Harness(Status status, Kind kind = Kind::network1)
        : item(std::make_shared<PXScriptedItem>(kind, status))
    {
        // The opener captures this, so the Harness must stay at one address while the row exists.
        row = std::make_unique<PXPermissionRow>(item, [this](Kind k) { opened.append(k); });
        // The fixed size ensures that the clicks at (30, 30) in later checks land on the card.
        row->resize(520, 200);
        // The row must be exposed for the isVisible checks on its button to mean anything.
        row->show();
        (void)QTest::qWaitForWindowExposed(row.get());
    }
};

} // namespace

// One permission card: what it shows per status, and what its button and card do.
class tst_PXPermissionRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presentation_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("pillText");
        QTest::addColumn<QString>("pillSymbol");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<bool>("greenCard");
        // An empty title means the presentation has no action at all.
        QTest::addColumn<QString>("actionTitle"); // empty: no button
        QTest::addColumn<QString>("actionSymbol");
        QTest::addColumn<QList<QColor>>("colors");

        // Only authorized gives a card tint, green; it has no button.
        QTest::newRow("authorized") << Status::authorized << "Allowed" << "checkmark" << PXTheme::green << true << ""
                                    << "" << QList<QColor>{};
        // Denied offers Open Settings, with colors of red at 0.85 opacity and then plain red.
        QTest::newRow("denied") << Status::denied << "Denied" << "xmark" << PXTheme::red << false << "Open Settings"
                                << "gearshape.fill"
                                << QList<QColor>{PXTheme::withOpacity(PXTheme::red, 0.85), PXTheme::red};
        // The pill reads Required here, while the registry's description for this status is
        // Unknown.
        QTest::newRow("notDetermined") << Status::notDetermined << "Required" << "circle.dashed" << PXTheme::accent
                                       << false << "Allow Access" << "checkmark.shield.fill"
                                       << QList<QColor>{PXTheme::sky, PXTheme::blue};
        QTest::newRow("notSupported") << Status::notSupported << "Unavailable" << "slash.circle" << PXTheme::slate
                                      << false << "" << "" << QList<QColor>{};
    }

    void presentation()
    {
        QFETCH(Status, status);
        QFETCH(QString, pillText);
        QFETCH(QString, pillSymbol);
        QFETCH(QColor, tint);
        QFETCH(bool, greenCard);
        QFETCH(QString, actionTitle);
        QFETCH(QString, actionSymbol);
        QFETCH(QList<QColor>, colors);

        // Title, symbol and explanation depend only on the kind, so they are checked the same for
        // every status.
        const PXPermissionRow::Presentation p = PXPermissionRow::presentation(Kind::network1, status);
        QCOMPARE(p.title, QStringLiteral("Local Network"));
        QCOMPARE(p.symbol, QStringLiteral("wifi"));
        QCOMPARE(p.explanation,
                 QStringLiteral("Lets Pexora discover cameras and other devices on the network this computer is connected to."));
        QCOMPARE(p.pillText, pillText);
        QCOMPARE(p.pillSymbol, pillSymbol);
        QCOMPARE(p.statusTint, tint);
        QCOMPARE(p.cardTint, greenCard ? std::optional<QColor>(PXTheme::green) : std::nullopt);
        if (actionTitle.isEmpty())
            QVERIFY(!p.action);
        else
            QCOMPARE(p.action, std::optional<Action>(Action{actionTitle, actionSymbol, colors}));

        // The widget shows the same.
        Harness h(status);
        QCOMPARE(h.row->currentStatus(), status);
        QCOMPARE(h.row->showsAction(), !actionTitle.isEmpty());
        if (!actionTitle.isEmpty()) {
            QCOMPARE(h.row->actionButton()->text(), actionTitle);
            QCOMPARE(h.row->actionButton()->symbol(), actionSymbol);
            QCOMPARE(h.row->actionButton()->controlSize(), PXControlSize::small);
            QVERIFY(h.row->actionButton()->isVisible());
        }
        // The accessible description is the pill text, for example Required for notDetermined.
        QCOMPARE(h.row->accessibleDescription(), pillText);
    }

    void kinds()
    {
        const auto camera = PXPermissionRow::presentation(Kind::camera, Status::notDetermined);
        QCOMPARE(camera.title, QStringLiteral("Camera"));
        QCOMPARE(camera.symbol, QStringLiteral("camera.fill"));
        QCOMPARE(camera.explanation, QStringLiteral("Lets Pexora list the cameras attached to this device."));
        // network2 uses the same title as network1.
        QCOMPARE(PXPermissionRow::presentation(Kind::network2, Status::denied).title, QStringLiteral("Local Network"));
        // The action name reads "Request ", then the kind's title, then " permission".
        QCOMPARE(PXPermissionRow::accessibleActionName(Kind::network1), QStringLiteral("Request Local Network permission"));
        QCOMPARE(PXPermissionRow::accessibleActionName(Kind::camera), QStringLiteral("Request Camera permission"));
    }

    void allowAccessRequestsOnce()
    {
        Harness h(Status::notDetermined);
        QVERIFY(!h.row->isRequesting());
        // With status notDetermined the press requests once, and the button becomes busy and
        // disabled while the request runs.
        h.row->primaryAction();
        QCOMPARE(h.item->requests, 1);
        QVERIFY(h.row->isRequesting());
        QVERIFY(h.row->actionButton()->isBusy());
        QVERIFY(!h.row->actionButton()->isEnabled());

        // Neither a second press nor a tap on the card asks again.
        h.row->primaryAction();
        h.row->cardTapped();
        QTest::mouseClick(h.row.get(), Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(h.item->requests, 1);

        // A completion that carries a status ends the request and updates the row; the button
        // hides later, so QTRY waits.
        h.item->complete(Status::authorized);
        QVERIFY(!h.row->isRequesting());
        QCOMPARE(h.row->currentStatus(), Status::authorized);
        QTRY_VERIFY(!h.row->showsAction());
        QTRY_VERIFY(!h.row->actionButton()->isVisible());
        // Allow Access never calls the settings opener.
        QVERIFY(h.opened.isEmpty());
    }

    void requestEndsWithItsCompletion_data()
    {
        QTest::addColumn<std::optional<Status>>("status");
        // The completion carries no status at all.
        QTest::newRow("no status set") << std::optional<Status>();
        QTest::newRow("same status again") << std::optional<Status>(Status::notDetermined);
    }

    void requestEndsWithItsCompletion()
    {
        QFETCH(std::optional<Status>, status);
        Harness h(Status::notDetermined);
        h.row->primaryAction();
        QVERIFY(h.row->isRequesting());
        // A timed-out request ends without any new status: the row is free again.
        h.item->complete(status);
        QVERIFY(!h.row->isRequesting());
        QVERIFY(h.row->actionButton()->isEnabled());
        QVERIFY(!h.row->actionButton()->isBusy());
        QCOMPARE(h.row->currentStatus(), Status::notDetermined);

        h.row->primaryAction();
        // A second request is made because the first one ended.
        QCOMPARE(h.item->requests, 2);
        QVERIFY(h.row->isRequesting());
    }

    void statusValueEndsTheRequestingState()
    {
        Harness h(Status::notDetermined);
        h.row->primaryAction();
        // An assigned status equal to the one shown still ends the requesting state, because
        // subscribers hear every assignment.
        h.item->set(Status::notDetermined); // equal to what is shown
        QVERIFY(!h.row->isRequesting());
    }

    void deniedOpensTheSettingsOfItsKind_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("network1") << Kind::network1;
        QTest::newRow("network2") << Kind::network2;
        QTest::newRow("camera") << Kind::camera;
    }

    void deniedOpensTheSettingsOfItsKind()
    {
        QFETCH(Kind, kind);
        Harness h(Status::denied, kind);
        // When denied, the press opens the settings for the row's own kind and never requests.
        h.row->primaryAction();
        QCOMPARE(h.opened, QList<Kind>{kind});
        QVERIFY(!h.row->isRequesting());
        QCOMPARE(h.item->requests, 0);
        // A click on the card does the same, so the log holds the kind twice.
        QTest::mouseClick(h.row.get(), Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(h.opened, (QList<Kind>{kind, kind}));
        QCOMPARE(h.item->requests, 0);
    }

    void tapsOnCardsWithoutAnAction_data()
    {
        QTest::addColumn<Status>("status");
        QTest::newRow("authorized") << Status::authorized;
        QTest::newRow("notSupported") << Status::notSupported;
    }

    void tapsOnCardsWithoutAnAction()
    {
        QFETCH(Status, status);
        Harness h(status);
        h.row->cardTapped();
        // With no action, neither a tap nor a click requests anything or opens settings.
        QTest::mouseClick(h.row.get(), Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(h.item->requests, 0);
        QVERIFY(h.opened.isEmpty());
        QVERIFY(!h.row->isRequesting());
    }

    void tapOnARequiredCardRequests()
    {
        Harness h(Status::notDetermined);
        // A click on a notDetermined card acts like Allow Access.
        QTest::mouseClick(h.row.get(), Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(h.item->requests, 1);
        QVERIFY(h.row->isRequesting());
    }

    void followsTheItemLive()
    {
        Harness h(Status::authorized);
        // The row follows item changes made after it was built; the button shows later, so QTRY
        // waits.
        h.item->set(Status::denied);
        QCOMPARE(h.row->currentStatus(), Status::denied);
        QVERIFY(h.row->showsAction());
        QTRY_VERIFY(h.row->actionButton()->isVisible());
        QCOMPARE(h.row->actionButton()->text(), QStringLiteral("Open Settings"));
        h.item->set(Status::notDetermined);
        // The button text follows the new status straight away.
        QCOMPARE(h.row->actionButton()->text(), QStringLiteral("Allow Access"));
        h.item->set(Status::authorized);
        QTRY_VERIFY(!h.row->actionButton()->isVisible());
    }

    // The item's note shows as one plain line under the explanation, and goes with it.
    void showsTheItemsNote()
    {
        Harness h(Status::authorized);
        PXLabel *note = h.row->noteLabel();
        QVERIFY(note);
        QVERIFY(!note->isVisible());
        // The markup makes the plain-text check meaningful: the tags must show as literal text.
        const QString text = QStringLiteral("Device names from DNS-SD need the <b>Avahi</b> daemon.");
        h.item->setNote(text);
        QTRY_VERIFY(note->isVisible());
        QCOMPARE(note->text(), text);
        QCOMPARE(note->textFormat(), Qt::PlainText);
        // An empty note hides the label again.
        h.item->setNote(QString());
        QTRY_VERIFY(!note->isVisible());

        // A row made for an item that already has a note shows it at once.
        h.item->setNote(text);
        // A second row built without an opener still reads the item's current note.
        PXPermissionRow second(h.item);
        QCOMPARE(second.noteLabel()->text(), text);
        // isHidden is checked instead of isVisible, because this row is never shown.
        QVERIFY(!second.noteLabel()->isHidden());
    }

    void rowOutlivedByItsRequest()
    {
        Harness h(Status::notDetermined);
        h.row->primaryAction();
        // The row is destroyed while its request is pending.
        h.row.reset();
        h.item->complete(Status::authorized); // reaches no row
        // The completion still updates the item after the row is gone.
        QCOMPARE(h.item->status(), Status::authorized);
    }

    void settingsCommands_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("command"); // program name then arguments; empty: none

        // Both settings programs are installed, so the desktop name decides between them.
        const QStringList both{"gnome-control-center", "systemsettings"};
        QTest::newRow("network on GNOME") << Kind::network1 << "GNOME" << both
                                          << QStringList{"gnome-control-center", "network"};
        QTest::newRow("network on KDE") << Kind::network1 << "KDE" << both
                                        << QStringList{"systemsettings", "kcm_networkmanagement"};
        // With no desktop name, the only installed program, systemsettings5, is used.
        QTest::newRow("network, only Plasma 5") << Kind::network2 << "" << QStringList{"systemsettings5"}
                                                << QStringList{"systemsettings5", "kcm_networkmanagement"};
        // Nothing installed means no command.
        QTest::newRow("network, nothing installed") << Kind::network1 << "GNOME" << QStringList{} << QStringList{};
        // A colon-separated desktop list that contains GNOME still picks the GNOME command.
        QTest::newRow("camera on GNOME") << Kind::camera << "ubuntu:GNOME" << both
                                         << QStringList{"gnome-control-center", "camera"};
        // Camera on KDE gets no command even with systemsettings installed.
        QTest::newRow("camera on KDE") << Kind::camera << "KDE" << QStringList{"systemsettings"} << QStringList{};
    }

    void settingsCommands()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, desktop);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, command);

        // The lookup returns a /usr/bin path for installed names and an empty string for any
        // other.
        const auto found = PXPermissionSettings::command(kind, desktop, [&installed](const QString &name) {
            return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        });
        if (command.isEmpty()) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        // The program is the resolved path, not the bare name.
        QCOMPARE(found->program, QStringLiteral("/usr/bin/") + command.first());
        QCOMPARE(found->arguments, command.mid(1));
    }
};

// Widgets need a full application object.
QTEST_MAIN(tst_PXPermissionRow)
#include "tst_PXPermissionRow.moc"
