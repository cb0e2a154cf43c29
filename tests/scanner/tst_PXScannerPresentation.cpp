/*
 * Unit tests of how scanner items become rows, sections and counts, with no network involved.
 * Single-item tests build a PXScannerRow straight from an item made with the `item` helper and
 * check its label, description, symbol and action. Builder tests pass an items-by-type map and a
 * status map to PXScannerPresentationBuilder::build. Several tests call build repeatedly on one
 * builder with the same scan id and later times, because the builder keeps first-seen times, an
 * identity-to-row map and ordinals between calls, and these decide row ids and order. reset clears
 * that state.
 */
#include "Pexora/engine/PXDeviceRecord.h"
#include "Pexora/engine/PXScannerInProgressItem.h"
#include "Pexora/engine/PXScannerPresentationBuilder.h"
#include "Pexora/engine/PXScannerRow.h"

#include "PXTestItem.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QTest>

using Type = PXScannerItemType;
using C = PXDeviceClassification;
using Items = PXScannerPresentationBuilder::ItemsByType;
using Statuses = PXScannerPresentationBuilder::StatusByType;

namespace {

// A device status of scanning keeps the placeholder section and the order in which rows appeared.
// The idle status below ends the scan, so rows are ranked and no placeholder is shown.
const Statuses scanning{{Type::device, PXScanStatus::scanning(0, 0)}};
const Statuses finished{{Type::device, PXScanStatus::idle()}};

// Times are fixed and in UTC so the record timestamps compare exactly; at(0) and at(5) are five
// seconds apart.
QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, QTimeZone::utc());
}

// Null when the row id has no item or when the item is not a PXDeviceRecord, such as a
// placeholder, so callers that dereference expect a merged network record.
const PXDeviceRecord *record(const PXScannerPresentation &p, const QString &rowID)
{
    return dynamic_cast<const PXDeviceRecord *>(p.itemsByID.value(rowID).get());
}

// Names are kept in row order, so comparing the list checks the order as well as the content.
QStringList rowNames(const PXScannerSection &section)
{
    QStringList names;
    for (const PXScannerRow &row : section.rows)
        names.append(row.name);
    return names;
}

} // namespace

// Each *_data slot fills the QTest table that the slot of the same name reads with QFETCH, running
// it once per row.
class tst_PXScannerPresentation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows of single items.
    void assessment_data();
    void assessment();
    void description_data();
    void description();
    void symbolAndAction_data();
    void symbolAndAction();
    void placeholderRow();

    // Sections and counts.
    void placeholderSectionOnlyWhileScanning_data();
    void placeholderSectionOnlyWhileScanning();
    void placeholdersOfSourcesAreNotDevices();
    void countsByClassification();
    void attachedSectionComesFirstUnmerged();
    void attachedItemsWithOneIDGiveOneRow();

    // Stable identifiers and order.
    void rowKeepsItsIdentityWhenTheMergedIDChanges();
    void mergedRecordsKeepTheEarlierRow();
    void orderOfAppearanceWhileScanningRankingAfterwards();
    void twoRecordsClaimingOneRowSplit();
    void resetStartsAfresh();
};

// Classifications are stored as int and cast back with C(). A confidence of 0 drops the figure, so
// "likely, no figure" reads "Likely Camera", while 85 gives "Likely Camera · 85%". Unknown and
// other are labelled without a figure.
void tst_PXScannerPresentation::assessment_data()
{
    QTest::addColumn<int>("classification");
    QTest::addColumn<int>("confidence");
    QTest::addColumn<QString>("expected");
    QTest::newRow("likely, no figure") << int(C::likelyCamera) << 0 << QStringLiteral("Likely Camera");
    QTest::newRow("likely 85") << int(C::likelyCamera) << 85 << QStringLiteral("Likely Camera \u00B7 85%");
    QTest::newRow("confirmed 95") << int(C::confirmedCamera) << 95 << QStringLiteral("Confirmed Camera \u00B7 95%");
    QTest::newRow("possible 1") << int(C::possibleCamera) << 1 << QStringLiteral("Possible Camera \u00B7 1%");
    QTest::newRow("unknown") << int(C::unknown) << 0 << QStringLiteral("Unknown Device");
    QTest::newRow("other") << int(C::other) << 0 << QStringLiteral("Other Device");
}

// The row copies the confidence unchanged, including 0 when the label shows no percentage.
void tst_PXScannerPresentation::assessment()
{
    QFETCH(int, classification);
    QFETCH(int, confidence);
    QFETCH(QString, expected);
    const PXScannerItemPtr it = item(Type::web, QStringLiteral("x")).verdict(C(classification), confidence);
    const PXScannerRow row(*it);
    QCOMPARE(row.assessment, std::optional<QString>(expected));
    QCOMPARE(row.confidence, confidence);
}

void tst_PXScannerPresentation::description_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QStringList>("addrs");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("expected");
    const QString x = QStringLiteral("10.0.0.5");
    QTest::newRow("named after its only address") << x << x << QStringList{x} << QString() << QString() << QString();
    QTest::newRow("desc differs") << x << QStringLiteral("SSDP device") << QStringList{x} << QString() << QString()
                                  << QStringLiteral("SSDP device");
    QTest::newRow("other addresses") << x << x << QStringList{x, QStringLiteral("10.0.0.6"), QStringLiteral("10.0.0.7")}
                                     << QString() << QString() << QStringLiteral("10.0.0.6 +1");
    QTest::newRow("one other address") << QStringLiteral("cam.local.") << x << QStringList{x} << QString() << QString()
                                       << x;
    QTest::newRow("address and vendor") << QStringLiteral("cam") << x << QStringList{x} << QStringLiteral("Acme")
                                        << QStringLiteral("AA:BB:CC:00:00:01") << QStringLiteral("10.0.0.5 \u00B7 Acme");
    QTest::newRow("mac only when nothing else") << x << x << QStringList{x} << QString()
                                                << QStringLiteral("AA:BB:CC:00:00:01")
                                                << QStringLiteral("AA:BB:CC:00:00:01");
    QTest::newRow("empty vendor counts as none") << x << x << QStringList{x} << QStringLiteral("")
                                                 << QStringLiteral("AA:BB:CC:00:00:01")
                                                 << QStringLiteral("AA:BB:CC:00:00:01");
}

// A null QString in a column means "not set". QStringLiteral("") is empty but not null, so the
// "empty vendor" row really calls vendor("") and checks that an empty vendor still falls back to
// the MAC.
void tst_PXScannerPresentation::description()
{
    QFETCH(QString, name);
    QFETCH(QString, desc);
    QFETCH(QStringList, addrs);
    QFETCH(QString, vendor);
    QFETCH(QString, mac);
    QFETCH(QString, expected);
    item builder(Type::arp, name);
    builder.name(name).desc(desc).addrs(addrs);
    if (!vendor.isNull())
        builder.vendor(vendor);
    if (!mac.isNull())
        builder.mac(mac);
    // The builder is converted to the item pointer only after all optional setters have run.
    const PXScannerItemPtr it = builder;
    // The static rowDescription and the description held by a constructed row must agree.
    QCOMPARE(PXScannerRow::rowDescription(*it), expected);
    QCOMPARE(PXScannerRow(*it).description, expected);
}

// Device rows of every classification open the detail screen, and attached rows have no action.
// For the other classification the symbol depends on the type ("network" for devices,
// "camera.fill" for attached), while camera classifications give "video.fill" for either type.
void tst_PXScannerPresentation::symbolAndAction_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("classification");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("action");
    QTest::newRow("confirmed") << int(Type::device) << int(C::confirmedCamera) << "video.fill" << int(PXScannerRow::Action::detail);
    QTest::newRow("likely") << int(Type::device) << int(C::likelyCamera) << "video.fill" << int(PXScannerRow::Action::detail);
    QTest::newRow("possible") << int(Type::device) << int(C::possibleCamera) << "video.badge.ellipsis"
                              << int(PXScannerRow::Action::detail);
    QTest::newRow("unknown") << int(Type::device) << int(C::unknown) << "questionmark.diamond.fill"
                             << int(PXScannerRow::Action::detail);
    QTest::newRow("other device") << int(Type::device) << int(C::other) << "network" << int(PXScannerRow::Action::detail);
    QTest::newRow("other attached") << int(Type::attached) << int(C::other) << "camera.fill" << int(PXScannerRow::Action::none);
    QTest::newRow("attached camera") << int(Type::attached) << int(C::confirmedCamera) << "video.fill"
                                     << int(PXScannerRow::Action::none);
}

void tst_PXScannerPresentation::symbolAndAction()
{
    QFETCH(int, type);
    QFETCH(int, classification);
    QFETCH(QString, symbol);
    QFETCH(int, action);
    // The confidence of 50 only makes the verdict complete; neither the symbol nor the action is
    // expected to depend on it here.
    const PXScannerItemPtr it = item(Type(type), QStringLiteral("x")).verdict(C(classification), 50);
    const PXScannerRow row(*it);
    QCOMPARE(row.symbol, symbol);
    QCOMPARE(int(row.action), action);
    QVERIFY(!row.isPlaceholder);
}

// An in-progress item of the arp type gives a fixed row id and the text "Please wait.". It shows
// no assessment and a confidence of 0, even though 70 was passed, but it keeps its classification.
void tst_PXScannerPresentation::placeholderRow()
{
    const PXScannerInProgressItem placeholder(QStringLiteral("Scanning..."), Type::arp,
                                              PXDeviceClassification::likelyCamera, 70);
    const PXScannerRow row(placeholder);
    QCOMPARE(row.id, QStringLiteral("Unknown Devices"));
    QCOMPARE(row.name, QStringLiteral("Scanning..."));
    QCOMPARE(row.description, QStringLiteral("Please wait."));
    QCOMPARE(row.assessment, std::nullopt);
    QCOMPARE(row.confidence, 0);
    QCOMPARE(row.symbol, QStringLiteral("magnifyingglass"));
    QCOMPARE(row.action, PXScannerRow::Action::none);
    QVERIFY(row.isPlaceholder);
    QCOMPARE(row.classification, C::likelyCamera);
}

// The placeholder appears while the device status is scanning or found. It is absent for idle, for
// error, and when there is no device status at all, as in the last row, which has only an arp
// status.
void tst_PXScannerPresentation::placeholderSectionOnlyWhileScanning_data()
{
    QTest::addColumn<Statuses>("statuses");
    QTest::addColumn<bool>("placeholder");
    QTest::newRow("scanning") << scanning << true;
    QTest::newRow("found") << Statuses{{Type::device, PXScanStatus::found(3)}} << true;
    QTest::newRow("idle") << finished << false;
    QTest::newRow("error") << Statuses{{Type::device, PXScanStatus::error()}} << false;
    QTest::newRow("no device status") << Statuses{{Type::arp, PXScanStatus::scanning(0, 0)}} << false;
}

// Items are empty, so any row must come from the placeholder. Its name uses the single ellipsis
// character, unlike the three dots given to in-progress items elsewhere. Its item is stored in
// itemsByID under the row's own id.
void tst_PXScannerPresentation::placeholderSectionOnlyWhileScanning()
{
    QFETCH(Statuses, statuses);
    QFETCH(bool, placeholder);
    PXScannerPresentationBuilder builder;
    const QUuid scan = QUuid::createUuid();
    const PXScannerPresentation p = builder.build({}, statuses, scan, at(0));
    QCOMPARE(p.scanID, scan);
    QCOMPARE(p.statusByType, statuses);
    QCOMPARE(p.cameras + p.possible + p.other, 0);
    if (!placeholder) {
        QVERIFY(p.sections.isEmpty());
        QVERIFY(p.itemsByID.isEmpty());
        return;
    }
    QCOMPARE(p.sections.size(), 1);
    QCOMPARE(p.sections[0].id, Type::device);
    QCOMPARE(p.sections[0].rows.size(), 1);
    const PXScannerRow &row = p.sections[0].rows[0];
    QCOMPARE(row.id, QStringLiteral("Network Devices"));
    QCOMPARE(row.name, QStringLiteral("Scanning\u2026"));
    QCOMPARE(row.description, QStringLiteral("Please wait."));
    QVERIFY(row.isPlaceholder);
    QCOMPARE(row.symbol, QStringLiteral("magnifyingglass"));
    QCOMPARE(row.action, PXScannerRow::Action::none);
    QCOMPARE(row.assessment, std::nullopt);
    QVERIFY(p.itemsByID.contains(row.id));
}

void tst_PXScannerPresentation::placeholdersOfSourcesAreNotDevices()
{
    PXScannerPresentationBuilder builder;
    Items items;
    for (Type type : {Type::device, Type::arp, Type::other})
        items[type] = {std::make_shared<PXScannerInProgressItem>(QStringLiteral("Scanning..."), type)};
    items[Type::arp].append(item(Type::arp, QStringLiteral("10.0.0.2")).addrs({QStringLiteral("10.0.0.2")}));
    const PXScannerPresentation p = builder.build(items, scanning, QUuid::createUuid(), at(0));
    QCOMPARE(p.sections.size(), 1);
    QCOMPARE(p.sections[0].rows.size(), 1);
    QCOMPARE(p.sections[0].rows[0].id, QStringLiteral("network:10.0.0.2"));
    QCOMPARE(p.other, 1);
}

void tst_PXScannerPresentation::countsByClassification()
{
    PXScannerPresentationBuilder builder;
    Items items;
    int n = 0;
    for (C c : {C::confirmedCamera, C::likelyCamera, C::likelyCamera, C::possibleCamera, C::unknown, C::other, C::other}) {
        const QString address = QStringLiteral("10.0.0.%1").arg(++n);
        items[Type::web].append(item(Type::web, address).addrs({address}).verdict(c, 10));
    }
    items[Type::attached] = {item(Type::attached, QStringLiteral("cam0")).verdict(C::confirmedCamera, 99)};
    const PXScannerPresentation p = builder.build(items, finished, QUuid::createUuid(), at(0));
    QCOMPARE(p.cameras, 3);
    QCOMPARE(p.possible, 1);
    QCOMPARE(p.other, 3);
}

void tst_PXScannerPresentation::attachedSectionComesFirstUnmerged()
{
    PXScannerPresentationBuilder builder;
    Items items;
    items[Type::attached] = {item(Type::attached, QStringLiteral("cam0")).addrs({QStringLiteral("10.0.0.9")}),
                             item(Type::attached, QStringLiteral("cam1"))};
    items[Type::web] = {item(Type::web, QStringLiteral("10.0.0.9")).addrs({QStringLiteral("10.0.0.9")})};
    const PXScannerPresentation p = builder.build(items, finished, QUuid::createUuid(), at(0));
    QCOMPARE(p.sections.size(), 2);
    QCOMPARE(p.sections[0].id, Type::attached);
    QCOMPARE(rowNames(p.sections[0]), (QStringList{QStringLiteral("cam0"), QStringLiteral("cam1")}));
    QCOMPARE(p.sections[1].id, Type::device);
    QCOMPARE(p.sections[1].rows.size(), 1);
    QCOMPARE(p.itemsByID.value(QStringLiteral("cam0"))->type(), Type::attached);
}

// The duplicate id "usb-cam" leaves two entries in itemsByID, one per distinct identifier.
void tst_PXScannerPresentation::attachedItemsWithOneIDGiveOneRow()
{
    PXScannerPresentationBuilder builder;
    Items items;
    items[Type::attached] = {item(Type::attached, QStringLiteral("usb-cam")).name(QStringLiteral("Old name")),
                             item(Type::attached, QStringLiteral("other")),
                             item(Type::attached, QStringLiteral("usb-cam")).name(QStringLiteral("New name"))};
    const PXScannerPresentation p = builder.build(items, finished, QUuid::createUuid(), at(0));
    QCOMPARE(p.sections.size(), 1);
    // One row per identifier, in the place the identifier first had, showing the item that a
    // selection of the row opens.
    QCOMPARE(rowNames(p.sections[0]), (QStringList{QStringLiteral("New name"), QStringLiteral("other")}));
    QCOMPARE(p.itemsByID.size(), 2);
    QCOMPARE(p.itemsByID.value(QStringLiteral("usb-cam"))->name(), QStringLiteral("New name"));
}

void tst_PXScannerPresentation::rowKeepsItsIdentityWhenTheMergedIDChanges()
{
    PXScannerPresentationBuilder builder;
    const QUuid scan = QUuid::createUuid();
    const QString address = QStringLiteral("10.0.0.20");
    Items items;
    items[Type::web] = {item(Type::web, address).addrs({address})};
    const PXScannerPresentation first = builder.build(items, scanning, scan, at(0));
    QCOMPARE(first.sections[0].rows[0].id, QStringLiteral("network:10.0.0.20"));

    items[Type::arp] = {item(Type::arp, address).addrs({address}).mac(QStringLiteral("a4:cf:12:0b:33:01"))};
    const PXScannerPresentation second = builder.build(items, scanning, scan, at(5));
    QCOMPARE(second.sections[0].rows.size(), 1);
    const QString rowID = second.sections[0].rows[0].id;
    QCOMPARE(rowID, QStringLiteral("network:10.0.0.20"));
    const PXDeviceRecord *r = record(second, rowID);
    QVERIFY(r);
    QCOMPARE(r->firstSeen(), at(0));
    QCOMPARE(r->lastSeen(), at(5));
    QCOMPARE(r->macAddress(), std::optional<QString>(QStringLiteral("a4:cf:12:0b:33:01")));
    QCOMPARE(builder.ordinalByID().value(rowID), 0);
    QCOMPARE(builder.idByIdentity().value(QStringLiteral("mac:A4:CF:12:0B:33:01")), rowID);
}

void tst_PXScannerPresentation::mergedRecordsKeepTheEarlierRow()
{
    PXScannerPresentationBuilder builder;
    const QUuid scan = QUuid::createUuid();
    Items items;
    items[Type::web] = {item(Type::web, QStringLiteral("A")).addrs({QStringLiteral("10.0.0.1")})};
    builder.build(items, scanning, scan, at(0));
    items[Type::rtsp] = {item(Type::rtsp, QStringLiteral("B")).addrs({QStringLiteral("10.0.0.2")})};
    const PXScannerPresentation two = builder.build(items, scanning, scan, at(3));
    QCOMPARE(two.sections[0].rows.size(), 2);

    // A Bonjour service with both addresses joins the two.
    items[Type::bonjour] = {item(Type::bonjour, QStringLiteral("svc")).addrs({QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1")})};
    const PXScannerPresentation one = builder.build(items, scanning, scan, at(7));
    QCOMPARE(one.sections[0].rows.size(), 1);
    const QString rowID = one.sections[0].rows[0].id;
    QCOMPARE(rowID, QStringLiteral("network:10.0.0.1"));
    QCOMPARE(record(one, rowID)->firstSeen(), at(0));
    for (auto it = builder.idByIdentity().constBegin(); it != builder.idByIdentity().constEnd(); ++it)
        QCOMPARE(it.value(), rowID);
}

void tst_PXScannerPresentation::orderOfAppearanceWhileScanningRankingAfterwards()
{
    PXScannerPresentationBuilder builder;
    const QUuid scan = QUuid::createUuid();
    Items items;
    items[Type::arp] = {item(Type::arp, QStringLiteral("10.0.0.7")).addrs({QStringLiteral("10.0.0.7")}),
                        item(Type::arp, QStringLiteral("10.0.0.3")).addrs({QStringLiteral("10.0.0.3")})};
    builder.build(items, scanning, scan, at(0));
    items[Type::onvif] = {item(Type::onvif, QStringLiteral("urn:cam")).name(QStringLiteral("Cam"))
                              .addrs({QStringLiteral("10.0.0.9")}).verdict(C::confirmedCamera, 95)};
    // While scanning, Cam comes after both ARP hosts because it appeared in a later build, even
    // though it is the confirmed camera.
    const PXScannerPresentation during = builder.build(items, scanning, scan, at(1));
    QCOMPARE(rowNames(during.sections[0]),
             (QStringList{QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.7"), QStringLiteral("Cam")}));
    // With the idle status the same items are ranked: the confirmed camera at 95 moves ahead of
    // the two hosts, which keep their relative order.
    const PXScannerPresentation after = builder.build(items, finished, scan, at(2));
    QCOMPARE(rowNames(after.sections[0]),
             (QStringList{QStringLiteral("Cam"), QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.7")}));
}

// One Bonjour service with two addresses first gives a single joined row, whose id is kept in
// rowID.
void tst_PXScannerPresentation::twoRecordsClaimingOneRowSplit()
{
    PXScannerPresentationBuilder builder;
    const QUuid scan = QUuid::createUuid();
    Items items;
    items[Type::bonjour] = {item(Type::bonjour, QStringLiteral("svc")).addrs({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")})};
    const PXScannerPresentation joined = builder.build(items, scanning, scan, at(0));
    const QString rowID = joined.sections[0].rows[0].id;

    // The joining service goes away: both halves know the same row. The camera, first in merge
    // order, keeps it; the other's own merged id is that same row id, so it needs a new one.
    items[Type::bonjour] = {};
    items[Type::web] = {item(Type::web, QStringLiteral("10.0.0.1")).addrs({QStringLiteral("10.0.0.1")}),
                        item(Type::web, QStringLiteral("10.0.0.2")).addrs({QStringLiteral("10.0.0.2")})
                            .verdict(C::likelyCamera, 80)};
    const PXScannerPresentation split = builder.build(items, scanning, scan, at(1));
    QCOMPARE(split.sections[0].rows.size(), 2);
    QCOMPARE(split.sections[0].rows[0].id, rowID);
    QCOMPARE(split.sections[0].rows[0].name, QStringLiteral("10.0.0.2"));
    const QStringList ids{split.sections[0].rows[1].id};
    QVERIFY(QRegularExpression(QStringLiteral("^device:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                .match(ids.first())
                .hasMatch());
}

// One build assigns ordinal 0, so the next ordinal is 1. reset empties the first-seen, identity
// and ordinal maps and restarts ordinals at 0. The same item built again at 9 then reports
// firstSeen 9, not 0.
void tst_PXScannerPresentation::resetStartsAfresh()
{
    PXScannerPresentationBuilder builder;
    Items items;
    items[Type::web] = {item(Type::web, QStringLiteral("10.0.0.1")).addrs({QStringLiteral("10.0.0.1")})};
    builder.build(items, scanning, QUuid::createUuid(), at(0));
    QCOMPARE(builder.nextOrdinal(), 1);
    builder.reset();
    QVERIFY(builder.firstSeen().isEmpty() && builder.idByIdentity().isEmpty() && builder.ordinalByID().isEmpty());
    QCOMPARE(builder.nextOrdinal(), 0);
    const PXScannerPresentation p = builder.build(items, scanning, QUuid::createUuid(), at(9));
    QCOMPARE(record(p, p.sections[0].rows[0].id)->firstSeen(), at(9));
}

// The test class is declared in this .cpp with Q_OBJECT, so its moc output is included here. The
// GUI-less main runs the slots without a GUI application.
QTEST_GUILESS_MAIN(tst_PXScannerPresentation)
#include "tst_PXScannerPresentation.moc"
